// Every program on the engine lets a file-size limit fail a write instead of ending the program.
#pragma once

namespace zelv {

// Ignores SIGXFSZ, whose default is to end the process at the first write past the limit,
// before the append could put the file back: the write then fails with EFBIG, an I/O error.
void ignoreFileSizeSignal();

} // namespace zelv
