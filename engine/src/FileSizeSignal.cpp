// Ignoring SIGXFSZ.
#include "FileSizeSignal.h"

#include <csignal>

namespace zelv {

void ignoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace zelv
