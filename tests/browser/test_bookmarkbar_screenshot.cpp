// quorl-test: labels=browser main=qt
// The README's screenshot of the browser window with its bookmark bar and an open folder drop-down,
// made only when QUORL_BOOKMARK_SCREENSHOTS names a folder and the test runs on a real X display (xcb
// under Xvfb).
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>

#include "browser/bookmark_fixture.h"
#include "browser/frm_bookmarkbar.h"
#include "browser/frm_bookmarkdropdown.h"
#include "browser/frm_fullbrowser.h"
#include "browser/frm_fullbrowser_access.h"
#include "browser/qz_browserprofile.h"
#include "browser/frm_bookmarkbar_access.h"
#include "browser/frm_bookmarkdropdown_access.h"
#include "common/browser_test.h"
#include "common/local_http_server.h"

namespace quorl {
namespace {

// A 16 by 16 site icon: a coloured rounded square with a letter, as Base64 PNG text.
std::string SiteIcon(QColor color, QChar letter) {
    QImage image(16, 16, QImage::Format_ARGB32);
    // A QImage made from a size starts with undefined pixels; the fill also keeps the corners
    // outside the rounding see-through.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, 16, 16), 3, 3);
    QFont font = p.font();
    // Pixels rather than points, so the letter takes the same share of the 16-pixel square at any
    // screen resolution.
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    // Text is drawn with the pen, which was switched off for the square's outline; without this
    // line the letter would not appear.
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(letter));
    // Painting has to be finished before the image is read for saving.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64().toStdString();
}

TEST(BookmarkBarScreenshot, BarWithAnOpenFolder) {
    const char* dir = std::getenv("QUORL_BOOKMARK_SCREENSHOTS");
    // The null test comes first, so the folder name can be used without a check when the picture
    // is saved.
    if (!dir || QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "screenshots need xcb";
    // Set before the window is built, so the picture does not depend on the desktop's own icon
    // theme.
    QIcon::setThemeName("Adwaita");

    test::TBlockerSetup setup = test::MakeBlocker();
    test::TLocalHttpServer server;
    test::THttpResponse page;
    page.Body = server.Page("bakery-home.html");
    // Any host and path gets this same page.
    server.SetHandler([&](const test::THttpRequest&) { return page; });
    TMenuConfig config(setup.Database.get());
    TMenuNode* root = config.BookmarkRoot();
    auto bookmark = [&](TMenuNode* parent, const std::string& name, const std::string& url,
                        std::string icon) {
        TMenuNode* node = config.CreateNewNode(parent, mitBookmark);
        node->SetName(name);
        node->SetPath(url);
        node->SetIconData(std::move(icon));
        return node;
    };
    auto folder = [&](TMenuNode* parent, const std::string& name) {
        TMenuNode* node = config.CreateNewNode(parent, mitFolder);
        node->SetName(name);
        return node;
    };
    bookmark(root, "Nieuws", "https://nieuws.example/", SiteIcon(QColor(0xc0, 0x39, 0x2b), 'N'));
    TMenuNode* bank = folder(root, "Bank en zaken");
    bookmark(bank, "Mijn bank", "https://bank.example/", SiteIcon(QColor(0x1f, 0x4e, 0x8c), 'B'));
    bookmark(bank, "Belastingdienst", "https://belasting.example/", SiteIcon(QColor(0x15, 0x5e, 0x63), 'T'));
    TMenuNode* work = folder(bank, "Werk");
    // Werk lies inside the opened folder; expanded, it shows a nested level in the drop-down's
    // tree.
    work->SetExpanded(true);
    bookmark(work, "Urenregistratie", "https://uren.example/", SiteIcon(QColor(0x6c, 0x3a, 0x9c), 'U'));
    bookmark(work, "Webmail", "https://mail.example/", "");
    TMenuNode* archive = folder(work, "Archief");
    bookmark(archive, "Oude offertes", "https://archief.example/", "");
    bookmark(bank, "Verzekering", "https://verzekering.example/", SiteIcon(QColor(0x2e, 0x86, 0x4b), 'V'));
    TMenuNode* hobby = folder(root, "Hobby");
    bookmark(hobby, "Fietsroutes", "https://fiets.example/", "");
    bookmark(root, "Weer", "https://weer.example/", SiteIcon(QColor(0xe6, 0x7e, 0x22), 'W'));
    bookmark(root, "Documentatie Qt", "https://doc.qt.io/", SiteIcon(QColor(0x41, 0xcd, 0x52), 'Q'));
    config.SaveToDB();

    // Declared after config, so it is destroyed first and the menu pointer it is given stays valid
    // for its whole life.
    TFullBrowserForm window(TProgramServices{setup.Database, setup.Blocker, nullptr});
    window.setGeometry(60, 40, 900, 560);
    window.SetMenuConfig(&config);
    window.Navigate(server.Url("/", "bakkerij.localhost"));
    ASSERT_TRUE(test::WaitForLoad(TFullBrowserFormTestAccess::Page(window)));
    // Unlike a plain sleep this keeps the event loop running, so pending layout and painting can
    // happen.
    QTest::qWait(500);
    TBookmarkBar* bar = TFullBrowserFormTestAccess::BookmarkBar(window);

    // The label serves only as a check that the bar shows this folder before it is toggled.
    QLabel* label = TBookmarkBarTestAccess::LabelOf(*bar, bank->ID());
    ASSERT_NE(label, nullptr);
    bar->ToggleFolder(bank->ID());
    TBookmarkDropdownForm* dropdown = TBookmarkBarTestAccess::Dropdown(*bar);
    ASSERT_TRUE(dropdown->isVisible());
    // The mouse over one row, as a user pointing at it sees it.
    QTreeWidget* tree = TBookmarkDropdownFormTestAccess::Tree(*dropdown);
    // visualItemRect answers in viewport coordinates, so the mouse move must go to the viewport,
    // not to the tree. Child(1) counts from zero: in order of creation that is Belastingdienst.
    const QPoint hot =
        tree->visualItemRect(TBookmarkDropdownFormTestAccess::ItemOf(*dropdown, bank->Child(1)->ID()))
            .center();
    QTest::mouseMove(tree->viewport(), hot);
    // Time for the hover highlight to be painted before the grab.
    QTest::qWait(400);

    // The drop-down may stick out below the window. Without a frame the window spans y 40 to 599;
    // a drop-down ending at y 650 would make the area 611 high.
    const QRect area = window.frameGeometry().united(dropdown->frameGeometry());
    // Window 0 means the whole screen, so the area is in screen coordinates and both windows land
    // in one picture.
    const QPixmap shot =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    // Saving creates no folder: if the named one does not exist, save returns false and the test
    // fails.
    ASSERT_TRUE(shot.save(QString::fromUtf8(dir) + "/bookmark-bar.png"));
}

}  // namespace
}  // namespace quorl
