// Hosts lists as downloaded: every domain taken is a clean lower-case name that the built set holds.
#include "data/qz_adblock.h"
#include "data/qz_domainset.h"
#include "fuzz_common.h"

// Gathers each domain the hosts reader reports while adding it to a set builder, then requires the
// built set, the filter over it and the candidate lookup to find every one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<std::string> domains;
    quorl::TDomainSetBuilder builder;
    quorl::ForEachHostsDomain(quorl::fuzz::AsText(data, size), [&](std::string_view d) {
        FUZZ_CHECK(!d.empty());
        FUZZ_CHECK(d.find_first_of(" \t\r\n") == std::string_view::npos);
        for (char c : d) FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
        FUZZ_CHECK(d != "localhost" && d != "0.0.0.0" && d != "local");
        domains.emplace_back(d);
        builder.Add(d);
    });
    const quorl::TDomainSet set = builder.Build();
    const quorl::TDomainFilter filter({&set});
    for (const std::string& d : domains) {
        FUZZ_CHECK(set.Contains(d));
        // Only a wrong "no" fails here; a "yes" for a domain outside the set is not tested.
        FUZZ_CHECK(filter.MayContain(quorl::DomainHash(d)));
        FUZZ_CHECK(quorl::TDomainCandidates(d).MatchIn(set, filter));
    }
    return 0;
}
