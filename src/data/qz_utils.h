// Small helpers shared by the data services, the shell and the browser.
#pragma once

#include <string>
#include <string_view>

namespace quorl {

// The domain of an address: the one definition used to match credentials, to block requests, for the
// request filter's page domain and (after dropping "www.") for the visited list.
// The text after the first "://" (all of it when there is none) up to the first "/", "\", "?" or "#";
// user info up to the last "@" dropped; then the port (from the first ":") dropped; ASCII letters
// lower-cased. A bracketed IPv6 literal is kept whole with its brackets; an unclosed "[" is no
// literal, so the port goes from the first ":" as for any host.
//   "https://Bank.Example:8443/login?x" -> "bank.example"
//   "https://bank.example@evil.example/" -> "evil.example"
//   "about:blank" -> "about"            "file:///home/x" -> ""
std::string ExtractDomain(std::string_view AURL);

// The part of AURL that ExtractDomain returns, before lower-casing: a view into AURL, no copy.
std::string_view DomainPart(std::string_view AURL) noexcept;

}  // namespace quorl
