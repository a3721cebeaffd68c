// quorl-test: labels=unit main=qt
// The favicon fetch without the network: finding the icon link, the icon address, the image check,
// turning an icon into node icon data, and applying results to a tree that changed meanwhile.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "common/test_env.h"
#include "data/qz_database.h"
#include "data/qz_menuconfig.h"
#include "shell/qz_faviconjob.h"

namespace quorl {
namespace {

TEST(FaviconLink, FoundInThePage) {
    struct TCase {
        const char* Page;
        // No value means that no usable link was found; an empty string is a link element whose
        // href is empty. The two must stay apart, since the empty link still resolves to an
        // address.
        std::optional<std::string> Link;
    };
    const TCase cases[] = {
        {R"(<head><link rel="icon" href="/a.png"></head>)", "/a.png"},
        {R"(<LINK REL="ICON" HREF="/Img/Icon.PNG">)", "/Img/Icon.PNG"},  // letter case kept in the link
        {R"(<link href='x.ico' rel='icon'>)", "x.ico"},                  // href before rel, single quotes
        {R"(<link href="/b.ico" rel="shortcut icon">)", "/b.ico"},
        // The first pattern that occurs at all wins, not the earliest occurrence.
        {R"(<link rel="shortcut icon" href="/first.ico"><link rel='icon' href="/second.ico">)",
         "/second.ico"},
        // href=" is looked for before href=', and the link ends at the same quote.
        {R"(<link rel="icon" href='/single.ico' data-x href="/double.ico">)", "/double.ico"},
        {R"(<link rel="icon" href="/it's.ico">)", "/it's.ico"},
        {R"(link rel="icon" href="/nostart.ico">)", "/nostart.ico"},  // no "<": the tag starts at the text
        {R"(<link rel="icon" href="">)", ""},
        {R"(<link rel="icon" href="/open.ico)", std::nullopt},   // no ">"
        {R"(<link rel="icon" href="/open.ico>)", std::nullopt},  // the quote does not close in the tag
        {R"(<link rel="icon"><a href="/not-the-tag.ico">)", std::nullopt},
        {R"(<link rel=icon href="/unquoted.ico">)", std::nullopt},
        {R"(<link rel="apple-touch-icon" href="/apple.png">)", std::nullopt},
        {"", std::nullopt},
    };
    // The page text is added to the message because all cases share this one line.
    for (const TCase& c : cases) EXPECT_EQ(FindIconLink(c.Page), c.Link) << c.Page;
}

TEST(FaviconLink, ResolvedAgainstTheDomainOverHttps) {
    // The site's domain is used for relative links alone. A link that names a host keeps it, and a
    // full http address is not changed to https; an empty link leads to the root of the site.
    const std::pair<const char*, const char*> cases[] = {
        {"//cdn.example/i.png", "https://cdn.example/i.png"},
        {"http://other.example/i.png", "http://other.example/i.png"},
        {"/static/i.png", "https://site.example/static/i.png"},
        {"i.png", "https://site.example/i.png"},
        {"", "https://site.example/"},
    };
    for (const auto& [link, url] : cases) EXPECT_EQ(ResolveIconURL(link, "site.example"), url) << link;
}

TEST(FaviconImage, LooksLikeAnImageByItsFirstBytes) {
    using namespace std::string_literals;
    // The "s" suffix keeps the zero bytes. Without it the icon header would be read as an empty
    // string and the case would test something else. For 0x89 the first byte decides, as "\x89xyz"
    // shows, but four bytes must be present.
    const std::pair<std::string, bool> cases[] = {
        {"\x89PNG"s, true},
        {"\x89xyz"s, true},
        {"\x00\x00\x01\x00"s, true},
        {"\x00\x00\x02\x00"s, false},
        {"\xFF\xD8\xFF\xE0"s, true},
        {"GIF8"s, true},
        {"BM\x00\x00"s, true},
        {"<htm"s, false},
        {"\x89PN"s, false},  // fewer than 4 bytes
        {""s, false},
    };
    for (const auto& [bytes, image] : cases) EXPECT_EQ(LooksLikeImage(bytes), image) << bytes;
}

TEST(FaviconData, Base64LineBreaksAfterEvery76thCharacter) {
    EXPECT_EQ(Base64WithLineBreaks(""), "");
    EXPECT_EQ(Base64WithLineBreaks("abc"), "YWJj");
    // Base64 turns 3 bytes into 4 characters, so 57 bytes make 57 / 3 * 4 = 76, one full line.
    const std::string b57(57, 'a');  // exactly 76 characters: the break follows the last one too
    const std::string line = QByteArray(57, 'a').toBase64().toStdString();
    EXPECT_EQ(Base64WithLineBreaks(b57), line + "\r\n");
    // The 58th byte starts a second line, "YQ==". It is shorter than 76 characters and so gets no
    // break behind it.
    EXPECT_EQ(Base64WithLineBreaks(std::string(58, 'a')), line + "\r\nYQ==");
    EXPECT_EQ(Base64WithLineBreaks(std::string(114, 'a')), line + "\r\n" + line + "\r\n");
}

// Encodes a picture in memory, so the tests need no image files. The check on save reports a
// format that Qt cannot write, which would otherwise look like a fault in the conversion.
std::string Encode(const QImage& AImage, const char* AFormat) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(AImage.save(&buffer, AFormat));
    return bytes.toStdString();
}

// Qt's Base64 decoder skips characters outside the alphabet, so the line breaks in the icon data
// need not be removed first. Naming the format makes anything but a PNG give a null image.
QImage Decode(const std::string& AIconData) {
    const QByteArray b64 = QByteArray::fromStdString(AIconData);
    return QImage::fromData(QByteArray::fromBase64(b64), "PNG");
}

TEST(FaviconData, ScaledTo16By16ByNearestPixelAs24BitPng) {
    // Each source pixel names its own column (red) and row (green), so the sampled pixel can be read.
    QImage source(32, 20, QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) source.setPixel(x, y, qRgba(x, y, 0, 255));
    // The same picture goes in through three formats and must give the same pixels, so the result
    // may not depend on how the source was stored.
    for (const char* format : {"PNG", "BMP", "ICO"}) {
        SCOPED_TRACE(format);
        const std::string data = IconToIconData(Encode(source, format));
        // Each full line takes 78 characters, 76 of text and 2 for the break, so the breaks are at
        // 76, 154, 232 and so on.
        for (std::size_t i = 76; i < data.size(); i += 78) EXPECT_EQ(data.substr(i, 2), "\r\n");
        const QByteArray png = QByteArray::fromBase64(QByteArray::fromStdString(data));
        // The next two checks read bytes 24 and 25 of the PNG header. They come after the
        // signature (8), the chunk length and type (8) and the width and height (8).
        ASSERT_GT(png.size(), 26);
        EXPECT_EQ(png.at(24), 8);  // bit depth
        EXPECT_EQ(png.at(25), 2);  // colour type 2: RGB without alpha
        const QImage icon = Decode(data);
        ASSERT_EQ(icon.size(), QSize(16, 16));
        // Column j takes source column round(j * 31 / 15), row i source row round(i * 19 / 15).
        const std::pair<int, int> cols[] = {{0, 0}, {1, 2}, {7, 14}, {8, 17}, {15, 31}};
        const std::pair<int, int> rows[] = {{0, 0}, {1, 1}, {2, 3}, {7, 9}, {15, 19}};
        for (auto [j, sx] : cols)
            for (auto [i, sy] : rows) {
                // An exact match is possible because pixels are picked and not mixed; smooth
                // scaling would give values between two columns.
                EXPECT_EQ(qRed(icon.pixel(j, i)), sx) << j << "," << i;
                EXPECT_EQ(qGreen(icon.pixel(j, i)), sy) << j << "," << i;
            }
    }
}

// The stored icon has no alpha channel, so transparency must be settled during the conversion. For
// red 10 at alpha 128 that is (1280 + 32385) div 255 = 132; at alpha 0 the source colour vanishes
// and white is left.
TEST(FaviconData, TransparencyIsBlendedOverWhite) {
    const struct {
        QRgb Source;
        QRgb Expected;
    } cases[] = {
        {qRgba(10, 20, 30, 255), qRgb(10, 20, 30)},
        {qRgba(10, 20, 30, 0), qRgb(255, 255, 255)},
        {qRgba(10, 20, 30, 128), qRgb(132, 137, 142)},  // (c * 128 + 255 * 127) div 255
        {qRgba(0, 0, 0, 1), qRgb(254, 254, 254)},
    };
    for (const auto& c : cases) {
        // A source of one pixel is the smallest there is: every target pixel has to come from
        // column 0 and row 0.
        QImage one(1, 1, QImage::Format_ARGB32);
        one.setPixel(0, 0, c.Source);
        const QImage icon = Decode(IconToIconData(Encode(one, "PNG")));
        ASSERT_EQ(icon.size(), QSize(16, 16));
        // Opposite corners are compared, so a picture that was only partly filled would be
        // noticed.
        EXPECT_EQ(icon.pixel(15, 15) & 0xFFFFFF, c.Expected & 0xFFFFFF) << std::hex << c.Source;
        EXPECT_EQ(icon.pixel(0, 0) & 0xFFFFFF, c.Expected & 0xFFFFFF) << std::hex << c.Source;
    }
}

TEST(FaviconData, BytesThatOnlyLookLikeAnImageAreRefused) {
    // "GIF8" is enough for LooksLikeImage, so the real check is the decoding here. It reports
    // failure with an exception and not with empty data.
    EXPECT_THROW(IconToIconData("GIF89a but nothing more"), EConvertError);
    EXPECT_THROW(IconToIconData("\x89PNG\r\n\x1a\n broken"), EConvertError);
}

// Supplies a model with an empty tree and a short way to fill it with nodes whose IDs are chosen
// by the test.
class FaviconTree : public testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", test::MakeTempFolder("cfg").c_str(), 1);
        db = std::make_unique<TQuorlDB>();
        config = std::make_unique<TMenuConfig>(db.get());
    }
    // AddChild appends to the parent, so the order of the calls is the tree order that the
    // collecting test expects. The returned pointer serves to add below the new node; the tree
    // keeps the node itself.
    TMenuNode* Add(TMenuNode* parent, const std::string& id, TMenuItemType type, const std::string& path = {},
                   const std::string& icon = {}) {
        TMenuNode* n = parent->AddChild();
        n->SetID(id);
        n->SetItemType(type);
        n->SetPath(path);
        n->SetIconData(icon);
        return n;
    }
    // Declared before config, which is given a pointer to it, so that the model is destroyed
    // first.
    std::unique_ptr<TQuorlDB> db;
    std::unique_ptr<TMenuConfig> config;
};

TEST_F(FaviconTree, CollectsBookmarksWithAnAddressAndNoIconInTreeOrder) {
    TMenuNode* root = config->BookmarkRoot();
    Add(root, "b1", mitBookmark, "https://one.example/");
    TMenuNode* folder = Add(root, "f1", mitFolder);
    Add(folder, "b2", mitBookmark, "https://two.example/");
    Add(Add(folder, "f2", mitFolder), "b3", mitBookmark, "https://three.example/");
    Add(folder, "has-icon", mitBookmark, "https://four.example/", "iVBORw0KGgo=");
    Add(root, "no-path", mitBookmark);
    // The search goes down into folders but not into a program node, so the bookmark below this
    // one is not collected although it has an address and no icon.
    Add(Add(root, "app", mitApp, "/usr/bin/x"), "under-app", mitBookmark, "https://hidden.example/");
    Add(root, "b4", mitBookmark, "https://five.example/");
    // Lies outside the tree that is passed in, which shows that the search starts at the given
    // node and not at the whole model.
    Add(config->Root(), "start-menu", mitBookmark, "https://start.example/");

    std::vector<std::string> ids;
    for (const TFaviconWork& w : CollectBookmarksWithoutIcon(*config->BookmarkRoot()))
        ids.push_back(w.NodeID);
    // Depth first: the contents of "f1", with "b3" one folder deeper, come before "b4", which
    // follows that folder.
    EXPECT_EQ(ids, (std::vector<std::string>{"b1", "b2", "b3", "b4"}));
    EXPECT_EQ(CollectBookmarksWithoutIcon(*config->BookmarkRoot()).at(1).Address, "https://two.example/");
}

TEST_F(FaviconTree, ResultsFindTheirNodesByIdAfterTheTreeChanged) {
    TMenuNode* root = config->BookmarkRoot();
    TMenuNode* folder = Add(root, "f1", mitFolder);
    Add(root, "moved", mitBookmark, "https://moved.example/");
    Add(root, "deleted", mitBookmark, "https://deleted.example/");
    Add(root, "iconed", mitBookmark, "https://iconed.example/");
    Add(root, "broken", mitBookmark, "https://broken.example/");

    QImage blue(8, 8, QImage::Format_ARGB32);
    blue.fill(qRgba(0, 0, 255, 255));
    const std::string png = Encode(blue, "PNG");
    // The list is built before the tree is changed, as a finished job would have it: it holds IDs
    // and bytes, no node pointers that could dangle once "deleted" is gone.
    const std::vector<TFaviconResult> results = {
        {"moved", png}, {"deleted", png}, {"iconed", png}, {"broken", "GIF89a"}};

    // Meanwhile: one node moved into a folder, one deleted, one got an icon elsewhere.
    folder->InsertChild(0, root->RemoveChild(config->FindNodeByID("moved")));
    root->RemoveChild(config->FindNodeByID("deleted"));
    // This text is no valid picture, but it need not be: a node that already has icon data is left
    // alone, so a late result cannot replace a newer icon.
    config->FindNodeByID("iconed")->SetIconData("kept");

    // True because at least one node, "moved", got an icon; the failure of "broken" does not stop
    // the others or change the answer.
    EXPECT_TRUE(ApplyFavicons(*config, results));
    const QImage icon = Decode(config->FindNodeByID("moved")->IconData());
    ASSERT_EQ(icon.size(), QSize(16, 16));
    EXPECT_EQ(icon.pixel(3, 3) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(config->FindNodeByID("iconed")->IconData(), "kept");
    EXPECT_EQ(config->FindNodeByID("broken")->IconData(), "");
    EXPECT_EQ(config->FindNodeByID("deleted"), nullptr);

    // One result cannot be decoded and the other has no node, so nothing in the tree changes and
    // the answer is false.
    EXPECT_FALSE(ApplyFavicons(*config, {{"broken", "GIF89a"}, {"gone", png}}));
}

}  // namespace
}  // namespace quorl
