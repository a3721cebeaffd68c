#include "platform/text.h"

namespace quorl::platform {

std::string HtmlEscape(std::string_view text, TApostrophe apostrophe) {
    std::string out;
    out.reserve(text.size());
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

}  // namespace quorl::platform
