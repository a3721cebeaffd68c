// The top-sites archive as downloaded: its first member is read within the size limit and parsed.
#include "data/qz_tranco.h"
#include "fuzz_common.h"
#include "platform/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    try {
        std::optional<quorl::TTextBuffer> text = quorl::ReadFirstZipMember({data, size}, 3);
        if (!text) return 0;
        FUZZ_CHECK(text->Size() >= 3 && text->Size() - 3 <= quorl::TTopSiteTable::kMaxTextSize);
        const quorl::TTopSiteTable table = quorl::TTopSiteTable::Parse(std::move(*text), 3);
        for (std::size_t i = 0; i < table.Size(); ++i) FUZZ_CHECK(!table.Domain(i).empty());
    } catch (const quorl::Exception&) {
    }
    return 0;
}
