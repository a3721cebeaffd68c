#include "platform/utf8.h"

namespace quorl::platform {

TUtf8Sequence ReadUtf8Sequence(std::string_view text, std::size_t at) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(at);
    if (b < 0x80) return {true, 1, b};
    std::size_t need = 0;
    char32_t cp = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1, cp = b & 0x1F;
    } else if (b == 0xE0) {
        need = 2, cp = b & 0x0F, lo = 0xA0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
        need = 2, cp = b & 0x0F;
    } else if (b == 0xED) {
        need = 2, cp = b & 0x0F, hi = 0x9F;  // no surrogates
    } else if (b == 0xF0) {
        need = 3, cp = b & 0x07, lo = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
        need = 3, cp = b & 0x07;
    } else if (b == 0xF4) {
        need = 3, cp = b & 0x07, hi = 0x8F;
    } else {
        return {false, 1, 0};
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (at + k >= text.size() || byte(at + k) < lo || byte(at + k) > hi) return {false, k, 0};
        cp = (cp << 6) | (byte(at + k) & 0x3F);
        lo = 0x80, hi = 0xBF;
    }
    return {true, need + 1, cp};
}

void AppendUtf8(std::string& out, char32_t cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace quorl::platform
