/*
 * Decides between starting Quorl and showing the antivirus help page. RunLauncher holds the
 * decision and reaches the outside mostly through the steps in TLauncherSeams; the file check and
 * the page write are called directly. DefaultLauncherSeams supplies the real steps, two of which
 * share one application object made on first use.
 */
#include "launcher/qz_launcher.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <exception>
#include <memory>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/qt/application.h"
#include "platform/qt/dutch_ui.h"

namespace quorl {

TLauncherPaths LauncherPaths(const std::string& ownFolder) {
    return {ownFolder, platform::JoinPath(ownFolder, "Quorl"), platform::JoinPath(ownFolder, "av-hulp.html")};
}

std::unique_ptr<QMessageBox> MakeErrorBox(const std::string& caption, const std::string& message) {
    // A line may break after a folder's slash, never at a hyphen inside a name such as "av-hulp.html".
    QString text = QString::fromStdString(message);
    // U+2060 is the invisible word joiner: placed after each hyphen, it forbids a line break
    // there.
    text.replace(QLatin1Char('-'), QStringLiteral("-\u2060"));
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, QString::fromStdString(caption), text,
                                             QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);  // a file name is never markup
    return box;
}

// QApplication keeps a reference to argc and uses argv, so both must outlive the returned steps;
// those of main do.
TLauncherSeams DefaultLauncherSeams(int& argc, char** argv) {
    struct TLazyApplication {
        int& Argc;
        char** Argv;
        std::unique_ptr<QApplication> App;
        void Ensure() {
            // An application that already exists is used as it is, without the settings below.
            if (!App && QCoreApplication::instance() == nullptr) {
                App = std::make_unique<QApplication>(Argc, Argv);
                platform::UseDutchUserInterface();
                platform::UsePlainDialogButtons();
            }
        }
    };
    // Shared, because std::function copies its closure: all copies of both steps must see the same
    // application.
    auto app = std::make_shared<TLazyApplication>(TLazyApplication{argc, argv, nullptr});

    TLauncherSeams seams;
    seams.OwnFolder = [] { return platform::ProgramFolder(); };
    // Detached, so Quorl keeps running after the launcher exits.
    seams.StartProgram = [](const std::string& program, const std::string& workingFolder) {
        QProcess::startDetached(QString::fromStdString(program), QStringList(),
                                QString::fromStdString(workingFolder));
    };
    seams.DetectAntivirus = [] { return quorl::DetectAntivirus(); };
    seams.OpenDocument = [app](const std::string& path) {
        app->Ensure();
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    };
    seams.ShowError = [app](const std::string& caption, const std::string& message) {
        app->Ensure();
        MakeErrorBox(caption, message)->exec();
    };
    return seams;
}

int RunLauncher(const TLauncherSeams& seams) {
    try {
        const TLauncherPaths paths = LauncherPaths(seams.OwnFolder());
        if (platform::FileExists(paths.MainProgram)) {
            seams.StartProgram(paths.MainProgram, paths.OwnFolder);
            return 0;
        }
        // The page must be on disk before it is opened; a failed write throws, which skips the
        // opening and leads to the error box.
        WriteAVHelpPage(seams.DetectAntivirus(), paths.HelpPage);
        seams.OpenDocument(paths.HelpPage);
        return 0;
    } catch (const std::exception& e) {
        seams.ShowError("Application Error", e.what());
    } catch (...) {
        seams.ShowError("Application Error", "Unknown error");
    }
    return 1;
}

}  // namespace quorl
