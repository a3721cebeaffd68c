#include <gtest/gtest.h>

#include "data/qz_utils.h"

namespace quorl {
namespace {

TEST(ExtractDomain, Table) {
    const std::pair<const char*, const char*> cases[] = {
        // scheme, upper case, port, path and query
        {"https://WWW.Bank.Example:8443/login?next=/x", "www.bank.example"},
        {"http://example.com", "example.com"},
        {"example.com/path/page.html", "example.com"},
        {"www.example.com", "www.example.com"},
        // a query or fragment right after the host ends it too
        {"https://example.com?q=1", "example.com"},
        {"https://example.com#top", "example.com"},
        {"about:blank", "about"},
        {"file:///home/user/page.html", ""},
        {"", ""},
        // user info never decides the domain
        {"https://bank.example@evil.example/", "evil.example"},
        {"https://user:pass@Host.Example:80/p", "host.example"},
        {"https://a@b@evil.example/", "evil.example"},
        {"https://evil.example/?u=x@bank.example", "evil.example"},
        {"https://evil.example#@bank.example", "evil.example"},
        {"https://evil.example?@bank.example", "evil.example"},
        // a backslash ends the host as browsers treat it
        {"https://evil.example\\@bank.example/", "evil.example"},
        {"https://bank.example\\path", "bank.example"},
        // only ASCII letters are lower-cased
        {"https://\xC3\x84PFEL.Example/", "\xC3\x84pfel.example"},
        // bracketed IPv6 literals keep their colons
        {"http://[2001:DB8::1]:8080/x", "[2001:db8::1]"},
        {"http://[::1]/", "[::1]"},
        {"https://example.com:", "example.com"},
        // an unclosed bracket is no IPv6 literal: the port goes from the first colon
        {"[:", "["},
        {"https://[evil.example:443/", "[evil.example"},
        // the end of a long host is found sixteen bytes at a time: ends in and across the blocks
        {"https://abcdefghijklmno?x", "abcdefghijklmno"},
        {"https://abcdefghijklmnop/x", "abcdefghijklmnop"},
        {"https://abcdefghijklmnopq#x", "abcdefghijklmnopq"},
        {"https://Static.Nieuwsblad-Online.NL\\x", "static.nieuwsblad-online.nl"},
        {"https://Very.Long.Host.Name.Without.Any.Path.Example",
         "very.long.host.name.without.any.path.example"},
        {"https://user:pw@a-rather-long-host-name.example:8443/p@q", "a-rather-long-host-name.example"},
    };
    for (const auto& [url, domain] : cases) EXPECT_EQ(ExtractDomain(url), domain) << url;
}

}  // namespace
}  // namespace quorl
