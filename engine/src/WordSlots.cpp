// Splitting a whole text into word slots.
#include "WordSlots.h"

namespace zelv {

WordSlots splitIntoSlots(std::string_view text) {
    WordSlots result;
    WordSplitter splitter;
    auto store = [&result](std::int64_t slot, std::string_view word, std::int64_t) {
        result.slots[static_cast<std::size_t>(slot - 1)] = word;
    };
    splitter.feed(text, store);
    splitter.finish(store);
    result.letters = splitter.letters();
    return result;
}

} // namespace zelv
