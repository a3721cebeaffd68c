// Bookmark import from HTML: the line helpers as tables, the reader over exports as the common browsers
// write them, and whole imports into a real database that is loaded again.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_env.h"
#include "data/qz_database.h"
#include "data/qz_menuconfig.h"
#include "data/qz_menuconfig_access.h"
#include "shell/qz_bookmarkimport.h"

using namespace quorl;

namespace {

// The trailing slash is needed because the tests append bare file names such as "chrome.html"
// directly.
const std::string kFixtures = std::string(QUORL_FIXTURES) + "/import/";
// The icon text expected for the first bookmark of both browser exports. It is compared verbatim,
// so it has to equal the fixtures' icon data without the part up to "base64,".
const std::string kPng =
    "iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAIAAACQkWg2AAAAFklEQVR4nGM4oaFBEmIY1TCqYfhqAAB8MxgQ+"
    "Pjr0gAAAABJRU5ErkJggg==";

// Stands in for the dialogs of an import: messages are kept in call order and a file question is
// answered at once, so no test waits for input.
struct TRecordingUI : IImportUI {
    struct TMessage {
        TImportIcon Icon;
        std::string Caption, Text;
    };
    std::vector<TMessage> Messages;
    std::vector<std::pair<std::string, std::string>> Asked;  // title, filter
    // Left empty, this plays a user who cancels the file dialog.
    std::string Answer;
    void ShowMessage(TImportIcon icon, const std::string& caption, const std::string& text) override {
        Messages.push_back({icon, caption, text});
    }
    std::string ChooseFile(const std::string& title, const std::string& filter) override {
        Asked.emplace_back(title, filter);
        return Answer;
    }
};

// The tree below a node, one line per node, indented two blanks a level: "F name" for a folder,
// "B name | address | icon" for a bookmark, the kind's text for others.
std::string Dump(const TMenuNode& node, int depth = 0) {
    std::string out;
    for (const auto& child : node.Children()) {
        out += std::string(depth * 2, ' ');
        if (child->ItemType() == mitFolder) {
            // The recursion enters folders alone. A node placed below a bookmark or another kind
            // would not show in the text, though it would still be in the tree.
            out += "F " + child->Name() + "\n" + Dump(*child, depth + 1);
        } else if (child->ItemType() != mitBookmark) {
            out += ItemTypeToStr(child->ItemType()) + " " + child->Name() + " | " + child->Path() + "\n";
        } else {
            // The separators stay when the icon is empty, so such a line ends in " | " and the
            // expected texts need that trailing blank.
            out += "B " + child->Name() + " | " + child->Path() + " | " + child->IconData() + "\n";
        }
        // Each dump also checks the way back up, since a child with a wrong parent pointer would
        // print the same text.
        EXPECT_EQ(child->Parent(), &node);
    }
    return out;
}

TEST(DecodeHTMLEntities, OnePassOverCharacterReferences) {
    // A body may have up to 11 characters between "&" and ";". When it is longer, the "&" is plain
    // text and the search goes on behind it. Six emoji plus "&amp" are 10 code points but 16
    // UTF-16 units; the last "&amp;" there is still decoded, so the limit is not counted in code
    // points. "&&amp;" has a short body, "&amp", which is no known name, and stays whole.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"a &amp; b", "a & b"},
        {"&lt;b&gt; &quot;q&quot; &apos;s&apos;", "<b> \"q\" 's'"},
        {"&amp;amp;", "&amp;"},  // one pass
        {"&AMP;", "&AMP;"},      // names compared exactly
        {"&nbsp;", "&nbsp;"},    // other names stay
        {"&#65;&#x41;&#X41;", "AAA"},
        {"&#233;&#x20AC;", "\xC3\xA9\xE2\x82\xAC"},
        {"&#65535;", "\xEF\xBF\xBF"},
        {"&#70000;", "&#70000;"},
        {"&#65536;", "&#65536;"},
        {"&#0;", "&#0;"},
        {"&#x;&#;&#-5;&#+5;&#1a;&#xG1;", "&#x;&#;&#-5;&#+5;&#1a;&#xG1;"},
        {"&#5;", "\x05"},
        {"&x;&;", "&x;&;"},
        {"&", "&"},
        {"a & b; c", "a & b; c"},
        {"&abcdefghijkl;", "&abcdefghijkl;"},  // 12 characters without ";"
        {"&#0000000065;", "A"},                // a body of 11 characters
        {"&#00000000065;", "&#00000000065;"},  // 12
        {"&&amp;", "&&amp;"},                  // the body runs from the first "&" to the ";"
        {"&\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9;",  // 11
                                                                                                        // é
         "&\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9;"},
        {"&\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80&"
         "amp;",
         "&\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
         "&"},
        {"&#xD83D;&#xDE00;", "\xF0\x9F\x98\x80"},  // a surrogate pair is one character
        {"&#55357;&#56832;", "\xF0\x9F\x98\x80"},
        {"&#xD83D;x", "\xEF\xBF\xBDx"},  // a lone half
        {"&#xDE00;&#xD83D;", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"&#xD83D;&amp;", "\xEF\xBF\xBD&"},
    };
    // PrintToString escapes control characters and raw bytes, so a failing case can be told apart
    // in the output.
    for (const auto& [text, decoded] : cases)
        EXPECT_EQ(DecodeHTMLEntities(text), decoded) << testing::PrintToString(text);
}

TEST(BookmarkLineHelpers, AttributesTagTextAndMarkers) {
    // ICON_URI stands before ICON on purpose: a search for the bare name would hit the longer
    // attribute first and return the address instead of the data. The single quotes inside HREF
    // show that a value ends at the same kind of quote that opened it.
    const std::string link =
        R"(<DT><A HREF="https://x.example/?a='1'" ICON_URI="https://x.example/i.ico" ICON="data:image/png;base64,QUJD">X &amp; Y</A>)";
    EXPECT_EQ(GetHTMLAttribute(link, "HREF"), "https://x.example/?a='1'");
    EXPECT_EQ(GetHTMLAttribute(link, "href"), "https://x.example/?a='1'");
    EXPECT_EQ(GetHTMLAttribute(link, "ICON"), "data:image/png;base64,QUJD");
    EXPECT_EQ(GetHTMLAttribute(link, "ICON_URI"), "https://x.example/i.ico");
    EXPECT_EQ(GetHTMLAttribute(link, "ADD_DATE"), "");
    EXPECT_EQ(GetHTMLAttribute(R"(<a href='single "q"'>)", "HREF"), "single \"q\"");
    // An unquoted value counts as absent, while a quoted value that is not closed runs to the end
    // of the line.
    EXPECT_EQ(GetHTMLAttribute("<a href=bare>", "HREF"), "");
    EXPECT_EQ(GetHTMLAttribute("<a href=", "HREF"), "");
    EXPECT_EQ(GetHTMLAttribute("<a href=\"unclosed", "HREF"), "unclosed");
    // The name is matched without regard to what precedes it, so "href=" inside "data-href=" is
    // taken.
    EXPECT_EQ(GetHTMLAttribute(R"(<a data-href="first" href="second">)", "HREF"),
              "first");  // first occurrence

    // Entities are left as they are here; decoding is a separate step, done by DecodeHTMLEntities.
    EXPECT_EQ(GetTagText(link, "<A", "</A>"), "X &amp; Y");
    // The opening is given without its ">" so that attributes may follow. Letter case is ignored,
    // the outer blanks are trimmed and inner tags stay in the text.
    EXPECT_EQ(GetTagText("<dt><h3 x>  Folder <b>bold</b> </h3>", "<H3", "</H3>"), "Folder <b>bold</b>");
    EXPECT_EQ(GetTagText("<H3>No closing", "<H3", "</H3>"), "");
    EXPECT_EQ(GetTagText("</H3><H3 x>After", "<H3", "</H3>"), "");  // the closing must follow
    EXPECT_EQ(GetTagText("<H3 no end", "<H3", "</H3>"), "");
    EXPECT_EQ(GetTagText("nothing", "<H3", "</H3>"), "");
    EXPECT_EQ(GetTagText("<A HREF=\"x\"></A>", "<A", "</A>"), "");

    // Name and value are compared without regard to case, but the double quotes are part of the
    // match, so the single-quoted form is refused.
    EXPECT_TRUE(IsToolbarFolderLine(R"(<H3 PERSONAL_TOOLBAR_FOLDER="true">)"));
    EXPECT_TRUE(IsToolbarFolderLine(R"(<h3 personal_toolbar_folder="TRUE">)"));
    EXPECT_FALSE(IsToolbarFolderLine(R"(<H3 PERSONAL_TOOLBAR_FOLDER="false">)"));
    EXPECT_FALSE(IsToolbarFolderLine(R"(<H3 PERSONAL_TOOLBAR_FOLDER='true'>)"));

    EXPECT_EQ(StripBase64Prefix("data:image/png;base64,QUJD"), "QUJD");
    // Unlike the tag helpers, this one is exact about letter case; text without the lower-case
    // "base64," comes back unchanged.
    EXPECT_EQ(StripBase64Prefix("data:image/png;BASE64,QUJD"), "data:image/png;BASE64,QUJD");
    EXPECT_EQ(StripBase64Prefix("https://x.example/favicon.ico"), "https://x.example/favicon.ico");
    // The cut is made behind the first "base64,", so a second one stays in the result.
    EXPECT_EQ(StripBase64Prefix("base64,a;base64,b"), "a;base64,b");
}

// Imports one fixture into an empty model without a database and returns the bookmark tree as
// text; the number of imported bookmarks goes out through the optional pointer.
std::string Read(const std::string& fixture, int* count = nullptr) {
    TMenuConfig config;
    const int n = ImportBookmarksHTML(kFixtures + fixture, config.BookmarkRoot(), config);
    if (count) *count = n;
    // The reader may add nodes only below the node it is given, so the other root has to stay
    // empty.
    EXPECT_EQ(config.Root()->Count(), 0u);
    return Dump(*config.BookmarkRoot());
}

TEST(ReadBookmarksHTML, FirefoxExport) {
    int count = 0;
    // A link without a title takes its address as its name, as in the last line. "After deeper" at
    // the level of "Deeper" shows that closing a nested list returns to the enclosing folder.
    EXPECT_EQ(Read("firefox.html", &count),
              "B News & Weather | https://news.example/ | " + kPng +
                  "\n"
                  "F Work <daily>\n"
                  "  B Wiki \"team\" \xC3\xA9\xE2\x82\xAC | https://wiki.example/?a=1&b=2 | \n"
                  "  F Deeper\n"
                  "    B Deep | https://deep.example/ | AAABAAEAEBA=\n"
                  "  B After deeper | https://after-deeper.example/ | \n"
                  "B https://top-again.example/ | https://top-again.example/ | \n");
    EXPECT_EQ(count, 5);  // folders and the link without an address do not count
}

TEST(ReadBookmarksHTML, ChromeExport) {
    int count = 0;
    // 128512 lies above 65535, so that reference stays as text, while the same emoji as raw UTF-8
    // passes through. The folder without a name becomes "Nieuwe menumap".
    EXPECT_EQ(Read("chrome.html", &count),
              "B One | https://one.example/ | " + kPng +
                  "\n"
                  "F Tools\n"
                  "  B Two &#128512; \xF0\x9F\x98\x80 | https://two.example/ | \n"
                  "F Nieuwe menumap\n"
                  "  B In a folder without a name | https://unnamed-folder.example/ | \n"
                  "B Three | https://three.example/ | \n");
    EXPECT_EQ(count, 4);
}

TEST(ReadBookmarksHTML, NoToolbarAndDamagedFiles) {
    int count = -1;
    EXPECT_EQ(Read("no-toolbar.html", &count), "");
    EXPECT_EQ(count, 0);
    // Bytes that are not valid UTF-8 turn into U+FFFD, in names and addresses alike. A folder that
    // is never closed keeps the bookmarks read so far.
    EXPECT_EQ(Read("damaged.html", &count),
              "B Caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD | https://caf\xEF\xBF\xBD.example/ | \n"
              "B https://split.example/ | https://split.example/ | \n"
              "F Unclosed folder\n"
              "  B Inside | https://inside.example/ | \n"
              "  B https://cut.example/ | https://cut.example/ | \n");
    EXPECT_EQ(count, 4);

    TMenuConfig config;
    // The explicit length of 8 keeps the zero bytes; built from the pointer alone, that string
    // would end at its first byte and be empty. In the last entry the lists are closed before the
    // link comes, so it lies outside the toolbar folder.
    const std::vector<std::string> junk = {
        "", "\xEF\xBB\xBF", std::string("\0\0\0<H3\0", 8), "</DL></DL></DL>",
        "<DL><H3 PERSONAL_TOOLBAR_FOLDER=\"TRUE\">\n</DL>\n</DL>\n<A HREF=\"x\">"};
    // All inputs share one model, so a node left behind by any of them shows in the count below.
    for (const auto& bytes : junk) EXPECT_EQ(ReadBookmarksHTML(bytes, config.BookmarkRoot(), config), 0);
    EXPECT_EQ(config.BookmarkRoot()->Count(), 0u);
}

TEST(ReadBookmarksHTML, AppendsToWhatIsThere) {
    TMenuConfig config;
    TMenuNode* existing = config.CreateNewNode(config.BookmarkRoot(), mitBookmark);
    EXPECT_EQ(ReadBookmarksHTML("<DL>\n<H3 PERSONAL_TOOLBAR_FOLDER=\"true\">Bar</H3>\n<DL>\n"
                                "<A HREF=\"https://a.example\">A</A>\n</DL>\n</DL>\n",
                                config.BookmarkRoot(), config),
              1);
    ASSERT_EQ(config.BookmarkRoot()->Count(), 2u);
    // Compares pointers: the node that was there is still the same object and still first, not a
    // copy made by the import.
    EXPECT_EQ(config.BookmarkRoot()->Child(0), existing);
    EXPECT_EQ(config.BookmarkRoot()->Child(1)->Name(), "A");
    // An imported node gets its eight-character ID while it is read, before any save.
    EXPECT_EQ(config.BookmarkRoot()->Child(1)->ID().size(), 8u);
}

TEST(ReadBookmarksHTML, EachNewIDIsCheckedWithoutAWalkOfTheTree) {
    // A large export into a menu that holds nodes: a few walks of the tree, never one per new ID.
    TMenuConfig config;
    for (int i = 0; i < 200; ++i) config.CreateNewNode(config.BookmarkRoot(), mitBookmark);
    std::string html = "<DL>\n<H3 PERSONAL_TOOLBAR_FOLDER=\"true\">Bar</H3>\n<DL>\n";
    // Gives 30 folders of 100 links each: 3000 counted bookmarks, but 3030 new nodes that each
    // need an ID.
    for (int f = 0; f < 30; ++f) {
        html += "<H3>Map " + std::to_string(f) + "</H3>\n<DL>\n";
        for (int i = 0; i < 100; ++i)
            html += "<A HREF=\"https://s" + std::to_string(i) + ".example\">S</A>\n";
        html += "</DL>\n";
    }
    html += "</DL>\n</DL>\n";
    const std::uint64_t before = TMenuConfigTestAccess::NodesWalked(config);
    EXPECT_EQ(ReadBookmarksHTML(html, config.BookmarkRoot(), config), 3000);
    const std::size_t nodes = config.NodeIDs().size();
    // The 2 are the two roots. With 3232 nodes the limit below is 12928 visits; a walk for each of
    // the 3030 new IDs would pass it many times over.
    ASSERT_EQ(nodes, 2u + 200u + 30u + 3000u);
    // A few walks of the whole tree at most; the count taken here is one of them.
    EXPECT_LE(TMenuConfigTestAccess::NodesWalked(config) - before, 4 * nodes);
}

// Every test starts with one program and one old bookmark already saved, so a test can tell what
// an import added and whether it reached the database.
class BookmarkImport : public ::testing::Test {
protected:
    void SetUp() override {
        FDB = std::make_unique<TQuorlDB>(test::MakeTempFolder("bmimport") + "/quorl.db");
        FConfig = std::make_unique<TMenuConfig>(FDB.get());
        TMenuNode* app = FConfig->CreateNewNode(nullptr, mitApp);
        app->SetPath("/usr/bin/true");
        FConfig->CreateNewNode(FConfig->BookmarkRoot(), mitBookmark)->SetPath("https://old.example/");
        FConfig->SaveToDB();
        FBefore = StoredTree();
    }

    // What the database holds, through a fresh model.
    std::string StoredTree() {
        // Loading into a second model matters: FConfig would show imported nodes even if they had
        // never been saved.
        TMenuConfig loaded(FDB.get());
        loaded.LoadFromDB();
        // The "--" line parts the two trees; the first import test uses it to find where the
        // bookmarks begin.
        return Dump(*loaded.Root()) + "--\n" + Dump(*loaded.BookmarkRoot());
    }

    // FConfig holds a pointer to this database. Members are destroyed in reverse order, so the
    // database has to be declared first to outlive the model.
    std::unique_ptr<TQuorlDB> FDB;
    std::unique_ptr<TMenuConfig> FConfig;
    std::string FBefore;
    int FChanged = 0;
    std::function<void()> FOnChanged = [this] { ++FChanged; };
};

TEST_F(BookmarkImport, ImportsSavesAnnouncesAndReports) {
    TRecordingUI ui;
    ImportFirefoxBookmarks(kFixtures + "chrome.html", *FConfig, FOnChanged, ui);
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Icon, TImportIcon::Information);
    EXPECT_EQ(ui.Messages[0].Caption, "Import");
    EXPECT_EQ(ui.Messages[0].Text, "Firefox import voltooid:\r\n\r\n  4 bladwijzers geimporteerd");
    EXPECT_TRUE(ui.Asked.empty());
    EXPECT_EQ(FChanged, 1);
    const std::string stored = StoredTree();
    EXPECT_EQ(stored, Dump(*FConfig->Root()) + "--\n" + Dump(*FConfig->BookmarkRoot()));
    // The old bookmark block, from "--" on, must be found at the same offset as before. That holds
    // when the program part kept its length and the old bookmark directly follows the separator.
    EXPECT_EQ(stored.find(FBefore.substr(FBefore.find("--"))), FBefore.find("--"));  // the old bookmark first
    EXPECT_NE(stored.find("F Tools\n  B Two"), std::string::npos);

    // Importing again appends everything a second time.
    ImportFirefoxBookmarks(kFixtures + "chrome.html", *FConfig, nullptr, ui);
    // The export adds four top-level entries per import: One, Tools, Nieuwe menumap and Three.
    // That this equals the four counted bookmarks is chance, as one of those sits in each folder.
    // The second import also shows that an empty callback is accepted.
    EXPECT_EQ(FConfig->BookmarkRoot()->Count(), 1u + 2 * 4u);
}

TEST_F(BookmarkImport, AsksForAFileWhenGivenNone) {
    TRecordingUI ui;
    // An empty path makes the import ask for a file. The empty answer then ends it without a
    // message or a change notice.
    ImportFirefoxBookmarks("", *FConfig, FOnChanged, ui);  // cancelled
    ASSERT_EQ(ui.Asked.size(), 1u);
    EXPECT_EQ(ui.Asked[0].first, "Firefox bladwijzers importeren");
    EXPECT_EQ(ui.Asked[0].second, "HTML-bestanden (*.html *.htm);;Alle bestanden (*)");
    EXPECT_TRUE(ui.Messages.empty());
    EXPECT_EQ(FChanged, 0);

    ui.Answer = kFixtures + "firefox.html";
    ImportFirefoxBookmarks("", *FConfig, FOnChanged, ui);
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text, "Firefox import voltooid:\r\n\r\n  5 bladwijzers geimporteerd");
    EXPECT_EQ(FChanged, 1);
}

TEST_F(BookmarkImport, NoToolbarReportsZero) {
    TRecordingUI ui;
    ImportFirefoxBookmarks(kFixtures + "no-toolbar.html", *FConfig, FOnChanged, ui);
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text, "Firefox import voltooid:\r\n\r\n  0 bladwijzers geimporteerd");
    // An export without a toolbar folder is no error: it ends with the normal message and a count
    // of 0, and the stored tree stays as it was.
    EXPECT_EQ(StoredTree(), FBefore);
}

TEST_F(BookmarkImport, ErrorsShowTheLoadBoxAndSaveNothing) {
    TRecordingUI ui;
    ImportFirefoxBookmarks(kFixtures + "missing.html", *FConfig, FOnChanged, ui);
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Icon, TImportIcon::Error);
    EXPECT_EQ(ui.Messages[0].Caption, "Import");
    // rfind with position 0 tests for a prefix; what follows the colon depends on the error and is
    // left open.
    EXPECT_EQ(ui.Messages[0].Text.rfind("Kan bestand niet laden: ", 0), 0u);
    EXPECT_EQ(FConfig->BookmarkRoot()->Count(), 1u);

    // A save that fails (two nodes with one ID): the imported nodes stay in memory, unsaved.
    FConfig->Root()->AddChild()->SetID(FConfig->BookmarkRoot()->Child(0)->ID());
    // The four entries are read into the model before the save fails on the duplicate ID, so this
    // run differs from the missing file, which added nothing.
    ImportFirefoxBookmarks(kFixtures + "chrome.html", *FConfig, FOnChanged, ui);
    ASSERT_EQ(ui.Messages.size(), 2u);
    EXPECT_EQ(ui.Messages[1].Icon, TImportIcon::Error);
    EXPECT_EQ(ui.Messages[1].Text.rfind("Kan bestand niet laden: ", 0), 0u);
    EXPECT_EQ(FChanged, 0);
    EXPECT_EQ(FConfig->BookmarkRoot()->Count(), 1u + 4u);
    // The failed save must leave the earlier contents whole, with neither old rows lost nor some
    // of the new ones written.
    EXPECT_EQ(StoredTree(), FBefore);
}

}  // namespace
