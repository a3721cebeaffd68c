// quorl-test: labels=ui main=qt
// The launcher's run: through recording steps, through the real starter against a stand-in Quorl,
// and as the real QuorlLauncher program copied into a folder of its own.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTextLayout>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_env.h"
#include "launcher/qz_launcher.h"

namespace fs = std::filesystem;
using namespace quorl;
using quorl::test::ReadFile;
using quorl::test::WriteFile;

namespace {

void WriteExecutable(const std::string& path, const std::string& text) {
    WriteFile(path, text);
    chmod(path.c_str(), 0700);
}

// A stand-in program that records its working folder, its argument count and its arguments, one per
// line, in `log`; the file appears whole (renamed into place).
void WriteStandIn(const std::string& path, const std::string& log) {
    WriteExecutable(
        path, "#!/bin/sh\n{ pwd -P; echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                  log + ".part' && mv '" + log + ".part' '" + log + "'\n");
}

// The stand-in's record, waited for: it runs detached.
std::string WaitForRecord(const std::string& log) {
    for (int i = 0; i < 500 && !fs::exists(log); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(log) ? ReadFile(log) : "<not started>";
}

std::string Canonical(const std::string& path) {
    return fs::canonical(path).string();
}

// Steps that record every outside effect; the product query answers `products`.
struct TRecorder {
    std::string Folder;
    std::vector<TAVInfo> Products = {{"ClamAV", ""}};
    std::vector<std::string> Calls;

    TLauncherSeams Seams() {
        TLauncherSeams seams;
        seams.OwnFolder = [this] { return Folder; };
        seams.StartProgram = [this](const std::string& program, const std::string& workingFolder) {
            Calls.push_back("start " + program + " in " + workingFolder);
        };
        seams.DetectAntivirus = [this] {
            Calls.push_back("detect");
            return Products;
        };
        seams.OpenDocument = [this](const std::string& path) { Calls.push_back("open " + path); };
        seams.ShowError = [this](const std::string& caption, const std::string& message) {
            Calls.push_back("error " + caption + ": " + message);
        };
        return seams;
    }
};

using Calls = std::vector<std::string>;

}  // namespace

TEST(Launcher, WithQuorlPresentItIsStartedAndNothingElseHappens) {
    TRecorder rec;
    rec.Folder = test::MakeTempFolder("inst");
    WriteFile(rec.Folder + "/Quorl", "");
    EXPECT_EQ(RunLauncher(rec.Seams()), 0);
    EXPECT_EQ(rec.Calls, Calls{"start " + rec.Folder + "/Quorl in " + rec.Folder});
    EXPECT_FALSE(fs::exists(rec.Folder + "/av-hulp.html"));
}

TEST(Launcher, WithoutQuorlThePageIsWrittenBesideItAndOpened) {
    TRecorder rec;
    rec.Folder = test::MakeTempFolder("inst");
    rec.Products = {{"Bitdefender Endpoint Security Tools", GetAVHelpURL("bitdefender")}, {"ClamAV", ""}};
    WriteFile(rec.Folder + "/av-hulp.html", "an old page");
    fs::create_directory(rec.Folder + "/Quorl");  // not a program file either
    EXPECT_EQ(RunLauncher(rec.Seams()), 0);
    EXPECT_EQ(rec.Calls, (Calls{"detect", "open " + rec.Folder + "/av-hulp.html"}));
    EXPECT_EQ(ReadFile(rec.Folder + "/av-hulp.html"), AVHelpPageText(rec.Products));
}

TEST(Launcher, APageThatCannotBeWrittenShowsTheErrorAndEndsWithOne) {
    struct Case {
        const char* what;
        std::string folder;
        std::string messageStart;
    };
    // The message names the page and the reason, never the temporary file written first.
    const std::string gone = test::MakeTempFolder("inst") + "/gone";
    std::vector<Case> cases = {
        // Not writable for anyone, root included.
        {"read-only file system folder", "/proc", "Cannot create /proc/av-hulp.html: "},
        {"missing folder", gone, "Cannot create " + gone + "/av-hulp.html: No such file or directory"},
    };
    const std::string taken = test::MakeTempFolder("inst");
    WriteFile(taken + "/av-hulp.html/inside", "a folder holds the page's name");
    cases.push_back({"page name taken by a folder", taken, "Cannot replace " + taken + "/av-hulp.html: "});
    for (const auto& c : cases) {
        TRecorder rec;
        rec.Folder = c.folder;
        EXPECT_EQ(RunLauncher(rec.Seams()), 1) << c.what;
        ASSERT_EQ(rec.Calls.size(), 2u) << c.what;
        EXPECT_EQ(rec.Calls[0], "detect") << c.what;
        EXPECT_EQ(rec.Calls[1].rfind("error Application Error: " + c.messageStart, 0), 0u)
            << c.what << ": " << rec.Calls[1];
    }
}

namespace {

// True when this process may write into a folder whose mode forbids it (root with its usual rights).
bool BypassesFolderModes() {
    const std::string probe = test::MakeTempFolder("probe");
    chmod(probe.c_str(), 0555);
    const bool wrote = access(probe.c_str(), W_OK) == 0;
    chmod(probe.c_str(), 0700);
    return wrote;
}

}  // namespace

// A folder the user may not write into. As root the case runs again in a copy of this test without
// the rights that pass over a folder's mode.
TEST(Launcher, APageInAReadOnlyFolderNamesThePageAndTheReason) {
    if (BypassesFolderModes()) {
        if (QStandardPaths::findExecutable("setpriv").isEmpty())
            GTEST_SKIP() << "no setpriv to drop root's rights";
        QProcess self;
        self.start("setpriv", {"--bounding-set", "-dac_override,-dac_read_search",
                               QString::fromStdString(fs::read_symlink("/proc/self/exe").string()),
                               "--gtest_filter=Launcher.APageInAReadOnlyFolderNamesThePageAndTheReason"});
        ASSERT_TRUE(self.waitForFinished(60000));
        const QString output = QString::fromUtf8(self.readAll());
        EXPECT_EQ(self.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }
    const std::string locked = test::MakeTempFolder("inst");
    chmod(locked.c_str(), 0555);
    TRecorder rec;
    rec.Folder = locked;
    EXPECT_EQ(RunLauncher(rec.Seams()), 1);
    EXPECT_EQ(rec.Calls, (Calls{"detect", "error Application Error: Cannot create " + locked +
                                              "/av-hulp.html: Permission denied"}));
    chmod(locked.c_str(), 0700);
}

// The box's lines as its label lays them out, without the invisible joiners.
QStringList BoxLines(QMessageBox& box) {
    box.show();
    QApplication::processEvents();
    auto* label = box.findChild<QLabel*>("qt_msgbox_label");
    if (label == nullptr) return {};
    QTextLayout layout(label->text(), label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label->contentsRect().width());
        lines << label->text().mid(line.textStart(), line.textLength()).remove(QChar(0x2060)).trimmed();
    }
    layout.endLayout();
    return lines;
}

TEST(Launcher, TheErrorBoxKeepsThePagesNameWhole) {
    const std::string folder =
        "/home/gebruiker/Programma-bestanden/quorl-installatie-met-een-lange-naam/"
        "nog-een-map-die-niet-beschrijfbaar-is/en-nog-een-map-voor-de-breedte";
    const std::string message = "Cannot create " + folder + "/av-hulp.html: Permission denied";
    const QStringList lines = BoxLines(*MakeErrorBox("Application Error", message));
    ASSERT_GT(lines.size(), 1) << "the text is long enough to wrap";
    EXPECT_EQ(lines.join("").remove(' '), QString::fromStdString(message).remove(' '));
    bool whole = false;
    for (const QString& line : lines) {
        whole = whole || line.contains("av-hulp.html");
        EXPECT_FALSE(line.endsWith('-')) << line.toStdString();
    }
    EXPECT_TRUE(whole) << lines.join(" | ").toStdString();
}

TEST(Launcher, AnUnknownOwnFolderIsShownAsTheError) {
    TRecorder rec;
    TLauncherSeams seams = rec.Seams();
    seams.OwnFolder = []() -> std::string { throw std::runtime_error("Cannot read /proc/self/exe"); };
    EXPECT_EQ(RunLauncher(seams), 1);
    EXPECT_EQ(rec.Calls, Calls{"error Application Error: Cannot read /proc/self/exe"});
}

TEST(Launcher, TheRealStarterPassesNoArgumentsAndTheFolder) {
    // An awkward folder name: no shell ever sees it.
    const std::string folder = test::MakeTempFolder("inst") + "/Mijn 'Q' \"$HOME\" `id` 100%";
    const std::string log = test::MakeTempFolder("log") + "/calls";
    WriteStandIn(folder + "/Quorl", log);
    int argc = 1;
    char arg0[] = "QuorlLauncher";
    char* argv[] = {arg0, nullptr};
    TLauncherSeams seams = DefaultLauncherSeams(argc, argv);
    TRecorder rec;
    seams.OwnFolder = [&] { return folder; };
    seams.DetectAntivirus = rec.Seams().DetectAntivirus;
    seams.OpenDocument = rec.Seams().OpenDocument;
    seams.ShowError = rec.Seams().ShowError;
    EXPECT_EQ(RunLauncher(seams), 0);
    EXPECT_EQ(WaitForRecord(log), Canonical(folder) + "\n0\n");
    EXPECT_EQ(rec.Calls, Calls{});
}

namespace {

// The real launcher copied into a folder of its own, run to its end.
struct TInstalledLauncher {
    std::string Folder = test::MakeTempFolder("inst");
    std::string Bin = test::MakeTempFolder("bin");  // PATH for the desktop's opener
    std::string Log = test::MakeTempFolder("log") + "/calls";

    TInstalledLauncher() {
        fs::copy_file(std::string(QUORL_BINARY_DIR) + "/bin/QuorlLauncher", Folder + "/QuorlLauncher");
        WriteStandIn(Bin + "/xdg-open", Log);
    }

    // With a display of its own when `onDisplay` (the desktop's opener is used only there); else with
    // none at all, which any use of the display would fail on.
    int Run(const QStringList& args = {}, bool onDisplay = false) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", QString::fromStdString(Bin) + ":/usr/bin:/bin");
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory("/");
        const QString program = QString::fromStdString(Folder + "/QuorlLauncher");
        if (onDisplay)
            p.start("xvfb-run", QStringList{"-a", "-s", "-screen 0 640x480x24", program} + args);
        else
            p.start(program, args);
        if (!p.waitForFinished(30000)) return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }
};

}  // namespace

TEST(LauncherProgram, StartsTheQuorlBesideItWithoutArgumentsInItsFolderAndNeedsNoDisplay) {
    TInstalledLauncher launcher;
    WriteStandIn(launcher.Folder + "/Quorl", launcher.Log);
    EXPECT_EQ(launcher.Run({"--ignored", "https://example.com/"}), 0);
    EXPECT_EQ(WaitForRecord(launcher.Log), Canonical(launcher.Folder) + "\n0\n");
    EXPECT_FALSE(fs::exists(launcher.Folder + "/av-hulp.html"));
}

TEST(LauncherProgram, WithoutQuorlWritesThePageBesideItselfAndOpensIt) {
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty()) GTEST_SKIP() << "no xvfb-run";
    TInstalledLauncher launcher;
    EXPECT_EQ(launcher.Run({}, true), 0);
    const std::string page = launcher.Folder + "/av-hulp.html";
    ASSERT_TRUE(fs::exists(page));
    EXPECT_EQ(ReadFile(page), AVHelpPageText(DetectAntivirus()));
    const std::string opened = WaitForRecord(launcher.Log);
    EXPECT_EQ(opened, Canonical("/") + "\n1\nfile://" + page + "\n");
}
