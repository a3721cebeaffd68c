// The share mail: an unsent message inviting a friend to try Quorl, written as "quorl-share.eml" in
// the private temporary folder for the desktop's mail program to open. Header values are encoded so
// that no text (a page title, an address) can end a header line and add headers of its own.
#pragma once

#include <string>
#include <string_view>

namespace quorl {

inline constexpr std::string_view kShareMailFileName = "quorl-share.eml";

// A header value as one header line's content. Control characters (line breaks above all) become
// blanks and bytes that are not UTF-8 become U+FFFD; printable ASCII without "=?" then stays as it is,
// any other text becomes RFC 2047 "=?UTF-8?B?...?=" words of at most 75 characters, folded with CR LF
// and a blank.
std::string EncodeMailHeaderValue(std::string_view AValue);

// Text for HTML element content and attribute values.
std::string MailHtmlEscape(std::string_view AText);

struct TShareMail {
    std::string Subject;
    std::string Slogan;
    std::string Invitation;
    std::string Description;  // three sentences
    std::string LocalOnly;
    std::string LinkText;
    std::string LinkURL;
    std::string Copyright;
};

// The wording the program sends.
TShareMail DefaultShareMail();

// The whole message: UTF-8 with a byte-order mark, CR LF line ends, headers "MIME-Version",
// "Subject", "Content-Type" (HTML, UTF-8) and "X-Unsent: 1", then the HTML page.
std::string BuildShareMail(const TShareMail& AMail);

// Writes the message as "quorl-share.eml" in AFolder (replacing an older one, 0600) and returns its
// path. Write errors raise.
std::string WriteShareMail(const std::string& AFolder, const TShareMail& AMail = DefaultShareMail());

}  // namespace quorl
