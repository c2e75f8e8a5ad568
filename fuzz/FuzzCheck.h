// Shared by the fuzz targets: a failed check that stops the run, and a reader for the input layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// Abort rather than throw: libFuzzer keeps the input of an abort as a crash artifact.
#define FUZZ_CHECK(condition, ...)                                                                 \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "\nFUZZ CHECK FAILED at %s:%d: %s\n  ", __FILE__, __LINE__,       \
                         #condition);                                                              \
            std::fprintf(stderr, __VA_ARGS__);                                                     \
            std::fprintf(stderr, "\n");                                                            \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace zelv::fuzz {

// Reads the input front to back; past its end every byte is 0 and every piece is empty, so any
// input, however short, is a valid case.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size)
        : m_bytes(reinterpret_cast<const char*>(data), size) {}

    std::uint8_t byte() {
        if (m_bytes.empty()) {
            return 0;
        }
        const auto b = static_cast<std::uint8_t>(m_bytes.front());
        m_bytes.remove_prefix(1);
        return b;
    }

    std::uint32_t u32() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = value << 8 | byte();
        }
        return value;
    }

    std::string take(std::size_t n) {
        const std::string_view piece = m_bytes.substr(0, n);
        m_bytes.remove_prefix(piece.size());
        return std::string(piece);
    }

    // A piece preceded by its length in one byte.
    std::string counted() { return take(byte()); }

    std::string rest() { return take(m_bytes.size()); }

private:
    std::string_view m_bytes;
};

// Shows a text on one line, bytes that are not printable ASCII as \xNN.
inline std::string shown(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out + "\"";
}

} // namespace zelv::fuzz
