/*
 * Decodes UTF-8 strictly and encodes single code points. The reader takes the length and the
 * permitted range of the second byte from the lead byte, then folds in six bits per continuation
 * byte. The appending function replaces what UTF-8 may not hold before it calls the raw encoder,
 * which does not check.
 */
#include "platform/utf8.h"

namespace quorl::platform {

TUtf8Sequence ReadUtf8Sequence(std::string_view text, std::size_t at) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(at);
    if (b < 0x80) return {true, 1, b};
    std::size_t need = 0;
    char32_t cp = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
    // 0xC0 and 0xC1 could only encode values below 0x80, which fit in one byte, so they end in the
    // invalid branch.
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
        // F4 8F BF BF is U+10FFFF; a higher second byte would pass that limit.
        need = 3, cp = b & 0x07, hi = 0x8F;
    } else {
        return {false, 1, 0};
    }
    for (std::size_t k = 1; k <= need; ++k) {
        // k is the number of bytes accepted so far, lead included: E2 82 41 fails at k = 2, so the
        // caller resumes at 41.
        if (at + k >= text.size() || byte(at + k) < lo || byte(at + k) > hi) return {false, k, 0};
        // For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (byte(at + k) & 0x3F);
        lo = 0x80, hi = 0xBF;
    }
    return {true, need + 1, cp};
}

std::size_t EncodeUtf8(char32_t cp, unsigned char* out) noexcept {
    if (cp < 0x80) {
        out[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 4;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    unsigned char bytes[4];
    out.append(reinterpret_cast<const char*>(bytes), EncodeUtf8(cp, bytes));
}

}  // namespace quorl::platform
