// The CSV password reader: every line and field comes out as UTF-8 without line breaks, and every
// record it keeps has an address and a user name or a password, trimmed.
#include <algorithm>

#include "fuzz_common.h"
#include "platform/desktop_entry.h"
#include "shell/qz_passwordimport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes = quorl::fuzz::AsText(data, size);
    const std::vector<std::string> lines = quorl::SplitImportLines(bytes);
    for (const std::string& line : lines) {
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
        FUZZ_CHECK(quorl::platform::IsValidUtf8(line));
        std::size_t total = 0;
        for (const std::string& field : quorl::ParseCSVLine(line)) {
            FUZZ_CHECK(quorl::platform::IsValidUtf8(field));
            total += field.size();
        }
        FUZZ_CHECK(total <= line.size());
    }

    const quorl::TCSVPasswordFile file = quorl::ReadPasswordCSV(bytes);
    FUZZ_CHECK(file.HasData == (lines.size() >= 2));
    FUZZ_CHECK(file.Records.size() + static_cast<std::size_t>(file.Skipped) + 1 <=
               std::max<std::size_t>(lines.size(), 1));
    for (const quorl::TCSVPasswordRecord& r : file.Records) {
        FUZZ_CHECK(!r.Address.empty());
        FUZZ_CHECK(!r.Username.empty() || !r.Password.empty());
        for (const std::string* text : {&r.Address, &r.Username, &r.Password}) {
            FUZZ_CHECK(quorl::platform::IsValidUtf8(*text));
            FUZZ_CHECK(quorl::TrimImportText(*text).size() == text->size());
        }
    }
    return 0;
}
