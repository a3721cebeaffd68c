// Opening the start menu with 1,000 nodes with icons: from the call that shows the window at a point
// to the end of its first paint (rows rebuilt, sized, placed, shown and drawn). Set against a
// QTreeWidget holding the same 1,000 items with the same icons, shown and painted in the same run.
// Median of warm runs; offscreen unless a platform is chosen.
#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "data/qz_database.h"
#include "data/qz_menuconfig.h"
#include "shell/frm_main.h"
#include "shell/frm_main_access.h"
#include "vault/crypto/qz_random.h"
#include "vault/qz_vault.h"
#include "common/borrowed_services.h"

namespace {

using namespace quorl;

constexpr int kFolders = 50;
constexpr int kPerFolder = 19;  // 50 folders + 950 items = 1,000 nodes
constexpr int kWarmUp = 3;
constexpr int kRuns = 31;

const char* const kExtensions[] = {".txt", ".pdf", ".odt", ".ods", ".png", ".html", ".zip", ".mp3"};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The reference: a plain tree widget that notes when a paint has finished.
class TRefTree : public QTreeWidget {
public:
    bool Painted = false;

protected:
    void paintEvent(QPaintEvent* event) override {
        QTreeWidget::paintEvent(event);
        Painted = true;
    }
};

template <typename Done>
void WaitFor(Done done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char folderTemplate[] = "/tmp/quorl-bench-menu-XXXXXX";
    const std::string folder = mkdtemp(folderTemplate);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    InitCrypto();
    // The offscreen platform reports every raise() it cannot do.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type != QtWarningMsg && type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    QApplication app(argc, argv);

    TQuorlDB db(folder + "/quorl.db");
    {
        TMenuConfig config(&db);
        for (int f = 0; f < kFolders; ++f) {
            TMenuNode* dir = config.CreateNewNode(nullptr, mitFolder);
            dir->SetName("Map " + std::to_string(f));
            dir->SetExpanded(true);
            for (int i = 0; i < kPerFolder; ++i) {
                TMenuNode* node = config.CreateNewNode(dir, i % 3 == 0 ? mitApp : mitFile);
                node->SetName("Onderdeel " + std::to_string(f) + "." + std::to_string(i));
                node->SetPath(i % 3 == 0 ? "/usr/bin/prog" + std::to_string(i)
                                         : folder + "/doc" + std::to_string(i) + kExtensions[i % 8]);
            }
        }
        config.SaveToDB();
    }

    TMainForm form(BorrowedServices(&db));
    form.InitVault(std::make_unique<TVault>());
    bool painted = false;
    QObject::connect(form.TreeView(), &TMenuTreeView::Painted, [&] { painted = true; });

    std::vector<double> ours;
    for (int run = 0; run < kWarmUp + kRuns; ++run) {
        painted = false;
        QElapsedTimer timer;
        timer.start();
        form.ShowMenuAt(100, 100);
        WaitFor([&] { return painted; });
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (run >= kWarmUp) ours.push_back(ms);
        form.HideMenu();
        QCoreApplication::processEvents();
    }

    // The same items and icons in a tree widget of the same size.
    TRefTree tree;
    tree.setHeaderHidden(true);
    tree.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    tree.setFont(form.TreeView()->MenuFont());
    TMenuIconCache icons;
    for (const auto& dirNode : form.MenuConfig()->Root()->Children()) {
        auto* dir = new QTreeWidgetItem(&tree, QStringList(QString::fromStdString(dirNode->Name())));
        for (const auto& child : dirNode->Children()) {
            auto* item = new QTreeWidgetItem(dir, QStringList(QString::fromStdString(child->Name())));
            item->setIcon(0, icons.IconForPath(QString::fromStdString(child->Path())));
        }
    }
    for (const char* fixed : {"-", "⚙ Instellingen", "About Quorl...", "Afsluiten"})
        new QTreeWidgetItem(&tree, QStringList(QString::fromUtf8(fixed)));
    tree.expandAll();
    tree.resize(form.size());
    tree.move(100, 100);

    std::vector<double> ref;
    for (int run = 0; run < kWarmUp + kRuns; ++run) {
        tree.Painted = false;
        QElapsedTimer timer;
        timer.start();
        tree.show();
        WaitFor([&] { return tree.Painted; });
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (run >= kWarmUp) ref.push_back(ms);
        tree.hide();
        QCoreApplication::processEvents();
    }

    const double o = Median(ours);
    const double r = Median(ref);
    std::printf("start menu %dx%d, %zu rows\n", form.width(), form.height(),
                TMainFormTestAccess::Rows(form).size());
    std::printf("BENCH startmenu_show_1000 ours=%.3f ref=%.3f ratio=%.3f unit=ms\n", o, r, o / r);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
