// The HTML bookmark reader: it only appends to the node it is given, counts exactly the bookmarks it
// made, keeps every parent link right and writes only UTF-8; entity decoding keeps UTF-8 UTF-8.
#include "data/qz_menuconfig.h"
#include "fuzz_common.h"
#include "platform/desktop_entry.h"
#include "shell/qz_bookmarkimport.h"

namespace {

int CheckTree(const quorl::TMenuNode& node) {
    int bookmarks = 0;
    for (const auto& child : node.Children()) {
        FUZZ_CHECK(child->Parent() == &node);
        FUZZ_CHECK(child->ID().size() == 8);
        FUZZ_CHECK(quorl::platform::IsValidUtf8(child->Name()));
        FUZZ_CHECK(quorl::platform::IsValidUtf8(child->Path()));
        FUZZ_CHECK(quorl::platform::IsValidUtf8(child->IconData()));
        if (child->ItemType() == quorl::mitBookmark) {
            FUZZ_CHECK(!child->Path().empty() && !child->Name().empty() && child->Count() == 0);
            ++bookmarks;
        } else {
            FUZZ_CHECK(child->ItemType() == quorl::mitFolder);
            bookmarks += CheckTree(*child);
        }
    }
    return bookmarks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes = quorl::fuzz::AsText(data, size);
    quorl::TMenuConfig config;
    const int count = quorl::ReadBookmarksHTML(bytes, config.BookmarkRoot(), config);
    FUZZ_CHECK(count == CheckTree(*config.BookmarkRoot()));
    FUZZ_CHECK(config.Root()->Count() == 0);

    for (const std::string& line : quorl::SplitImportLines(bytes))
        FUZZ_CHECK(quorl::platform::IsValidUtf8(quorl::DecodeHTMLEntities(line)));
    return 0;
}
