// The top-sites list text: every domain is clean, the index is in byte order and bisection finds it.
#include <cstring>

#include "data/qz_tranco.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // The first input byte also picks where parsing starts, 0 to 3: a two-byte input beginning
    // with 7 gives 7 % 4 = 3, which the min below cuts to 2.
    const std::size_t begin = size > 0 ? data[0] % 4 : 0;
    quorl::TTextBuffer buffer(size);
    if (size > 0) std::memcpy(buffer.Data(), data, size);
    const quorl::TTopSiteTable table = quorl::TTopSiteTable::Parse(std::move(buffer), std::min(begin, size));
    for (std::size_t i = 0; i < table.Size(); ++i) {
        const std::string_view d = table.Domain(i);
        FUZZ_CHECK(!d.empty());
        FUZZ_CHECK(d.find_first_of("\r\n") == std::string_view::npos);
        FUZZ_CHECK(table.Rank(i) >= 0);
        if (i > 0)
            FUZZ_CHECK(table.Domain(i - 1) < d ||
                       (table.Domain(i - 1) == d && table.Rank(i - 1) <= table.Rank(i)));
        const std::size_t at = table.LowerBound(d);
        // A domain may occur twice, so the search may land on an earlier row than i, as long as
        // that row holds the same domain.
        FUZZ_CHECK(at <= i && table.Domain(at) == d);
    }
    return 0;
}
