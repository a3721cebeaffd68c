/*
 * Builds escaped or hexadecimal text by appending to a new string in one pass over the input
 * bytes.
 */
#include "platform/text.h"

namespace quorl::platform {

std::string HtmlEscape(std::string_view text, TApostrophe apostrophe) {
    std::string out;
    out.reserve(text.size());
    // Bytes of multi-byte UTF-8 characters are 0x80 or above and match no case, so they pass
    // unchanged. An ampersand that already starts a reference is escaped again.
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                if (apostrophe == TApostrophe::Escape)
                    out += "&#39;";
                else
                    out += c;
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string LowerHex(const unsigned char* bytes, std::size_t count) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        // High digit first: 0xA7 gives a, then 7. Unsigned bytes keep both indexes within 0 to 15.
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

}  // namespace quorl::platform
