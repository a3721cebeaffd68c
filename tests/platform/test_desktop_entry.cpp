// Desktop-entry files: value escaping and Exec quoting checked against desktop-file-validate and the
// shell, and line-preserving edits.
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_env.h"
#include "platform/desktop_entry.h"
#include "platform/exceptions.h"

namespace fs = std::filesystem;
using namespace quorl::platform;

namespace {

// Program paths that need every kind of quoting.
const std::vector<std::string> kAwkwardPaths = {
    "/opt/quorl/Quorl",
    "/home/jan/Mijn programma's/Quorl",
    "/opt/\"quoted\"/Quorl",
    "/opt/$HOME/`id`/Quorl",
    "/opt/back\\slash/Quorl",
    "/opt/100%/Quorl",
    "/opt/caf\xC3\xA9 \xF0\x9F\x98\x80/Quorl",
    "/opt/a;b#c=d[e]/Quorl",
    " /leading blank/Quorl",
};

// The shell's own lookup exits with 0 when the program is on the PATH. Its output is discarded, so
// only the status counts.
bool HaveValidator() {
    return std::system("command -v desktop-file-validate >/dev/null 2>&1") == 0;
}

// Runs a command and returns its standard output and exit code.
std::pair<std::string, int> RunCommand(const std::string& command) {
    // The pipe carries standard output only. A caller that also wants the error messages adds 2>&1
    // to the command itself.
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buf[512];
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // The pipe has been read to its end by now, so the child cannot block on a full pipe while it
    // is waited for. A child ended by a signal has no exit code and is reported as -1.
    const int status = pclose(p);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace

// Blanks are escaped only at the ends of a value, where a reader would strip them: "mid dle "
// keeps its inner blank and becomes "mid dle\s". Two blanks are one leading and one trailing, so
// both are escaped.
TEST(DesktopEntry, StringEscapingRoundTrips) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},   {"a\\b", "a\\\\b"},         {"line\nbreak\ttab\rcr", "line\\nbreak\\ttab\\rcr"},
        {" lead", "\\slead"}, {"mid dle ", "mid dle\\s"}, {" ", "\\s"},
        {"  ", "\\s\\s"},
    };
    for (const auto& [value, raw] : cases) {
        EXPECT_EQ(EscapeDesktopString(value), raw);
        EXPECT_EQ(UnescapeDesktopString(raw), value);
    }
    EXPECT_EQ(UnescapeDesktopString("a\\;b"), "a\\;b");  // list escapes are left to the list reader
}

TEST(DesktopEntry, SetValuesReadBackAfterSavingAndNamesThatBreakLinesAreRefused) {
    // The last value is built with an explicit length of 3, because a plain literal would end at
    // the NUL and test only "n".
    const std::vector<std::string> values = {"", " ", "a ", " a\t", "x\r\n", std::string("n\0l", 3)};
    for (const std::string& value : values) {
        TDesktopFile f;
        f.Set("Desktop Entry", "Name", value);
        // Reading goes through the full text, so a line break that was not escaped would cut the
        // value short here.
        EXPECT_EQ(TDesktopFile::Parse(f.Text()).Get("Desktop Entry", "Name"), value) << f.Text();
    }
    // Each of these names would read back as something else. "K=V" would split at its first equals
    // sign into key K, "#K" would be a comment, "K\nX=1" would add a second entry and "G\n[H]"
    // would open another group.
    const std::pair<std::string, std::string> bad[] = {
        {"", " "},       {"G", ""}, {"G", " K"}, {"G", "K "}, {"G", "K=V"},    {"G", "#K"},  {"G", "[K"},
        {"G", "K\nX=1"}, {"", "K"}, {"G]", "K"}, {"[G", "K"}, {"G\n[H]", "K"}, {"G\r", "K"},
    };
    for (const auto& [group, key] : bad) {
        // The group and key K exist beforehand, so the text comparison below shows that a refused
        // call leaves the old entry alone.
        TDesktopFile f = TDesktopFile::Parse("[G]\nK=1\n");
        EXPECT_THROW(f.Set(group, key, "v"), quorl::EArgumentException) << group << "/" << key;
        // Replacing must check the names before it drops the old entries, otherwise a refusal
        // would leave the group emptied.
        EXPECT_THROW(f.ReplaceGroup(group, {{key, "v"}}), quorl::EArgumentException) << group << "/" << key;
        EXPECT_EQ(f.Text(), "[G]\nK=1\n");
    }
}

// An empty key name must not match the line "=v", whose part before the equals sign is empty too,
// nor a blank or comment line. Removing it therefore changes nothing.
TEST(DesktopEntry, BlankCommentAndKeylessLinesAreNoKeys) {
    TDesktopFile f = TDesktopFile::Parse("[G]\n\n# note\n=v\nK=1\n");
    EXPECT_EQ(f.Get("G", ""), std::nullopt);
    f.RemoveKey("G", "");
    EXPECT_EQ(f.Text(), "[G]\n\n# note\n=v\nK=1\n");
    // The same holds with an empty group name, both for a line before the first header and for the
    // header "[]".
    EXPECT_EQ(TDesktopFile::Parse("=\n[]\n\n").Get("", ""), std::nullopt);
}

// Two layers are undone in reverse order: Parse and Get take off the string escaping, then
// SplitExecValue takes off the argument quoting. The path with "100%" has to return with its
// single percent sign, while the unquoted %f stays a field code.
TEST(DesktopEntry, ExecQuotingRoundTripsThroughTheFile) {
    for (const auto& path : kAwkwardPaths) {
        SCOPED_TRACE(path);
        TDesktopFile f;
        f.Set("Desktop Entry", "Exec", QuoteExecArgument(path) + " /addlink %f");
        const auto back = TDesktopFile::Parse(f.Text()).Get("Desktop Entry", "Exec");
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(SplitExecValue(*back), (std::vector<std::string>{path, "/addlink", "%f"}));
    }
    // A run of blanks separates arguments once and yields no empty one between them. An empty
    // argument has to be written as a pair of quotes, as in the next check.
    EXPECT_EQ(SplitExecValue("Quorl  %u"), (std::vector<std::string>{"Quorl", "%u"}));
    EXPECT_EQ(SplitExecValue("\"\" x"), (std::vector<std::string>{"", "x"}));
}

TEST(DesktopEntry, QuotedExecPassesDesktopFileValidate) {
    if (!HaveValidator()) GTEST_SKIP() << "desktop-file-validate is not installed";
    const std::string folder = quorl::test::MakeTempFolder("dfv");
    int n = 0;
    for (const auto& path : kAwkwardPaths) {
        SCOPED_TRACE(path);
        TDesktopFile f;
        f.ReplaceGroup("Desktop Entry", {{"Type", "Application"},
                                         {"Name", "Quorl"},
                                         {"Exec", QuoteExecArgument(path) + " %u"},
                                         {"MimeType", "x-scheme-handler/http;"}});
        // The counter gives each path its own file, t1.desktop, t2.desktop and so on.
        const std::string file = folder + "/t" + std::to_string(++n) + ".desktop";
        f.Save(file, 0600);
        const auto [out, rc] = RunCommand("desktop-file-validate '" + file + "' 2>&1");
        EXPECT_EQ(rc, 0) << out;
        // Error output was merged into the text, so a mere warning fails the test even when the
        // exit code is 0.
        EXPECT_EQ(out, "");
    }
}

TEST(DesktopEntry, ShellQuoteSurvivesTheShell) {
    for (const auto& word : kAwkwardPaths) {
        SCOPED_TRACE(word);
        // The word is an argument to a fixed format, so percent signs and backslashes in it are
        // not interpreted, and no newline is added. The output can be compared byte for byte.
        const auto [out, rc] = RunCommand("printf '%s' " + ShellQuote(word));
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(out, word);
    }
    // An apostrophe cannot be escaped inside single quotes in the shell, so it gets a check of its
    // own.
    EXPECT_EQ(RunCommand("printf '%s' " + ShellQuote("it's")).first, "it's");
}

TEST(DesktopEntry, EditsKeepEveryOtherLine) {
    const std::string text =
        "# written by hand\n"
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name[nl]=Eigen naam\n"
        "Exec=old\n"
        "# a comment in the group\n"
        "\n"
        "[Desktop Action other]\n"
        "Name=Other\n"
        "Exec=other\n";
    auto f = TDesktopFile::Parse(text);
    EXPECT_EQ(f.Text(), text);
    EXPECT_EQ(f.Get("Desktop Entry", "Name[nl]"), "Eigen naam");
    // A localized key is a key of its own. Asking for the plain name does not fall back to
    // "Name[nl]".
    EXPECT_FALSE(f.Get("Desktop Entry", "Name").has_value());
    EXPECT_FALSE(f.Get("Nope", "Exec").has_value());

    f.Set("Desktop Entry", "Exec", "new");
    // Exec existed and changed in place. Actions is new and goes after the group's last line that
    // is not blank, so the blank line before the next group stays a separator. A new group goes to
    // the end with a blank line before it.
    f.Set("Desktop Entry", "Actions", "other;");
    f.ReplaceGroup("Desktop Action extra", {{"Name", "Extra"}});
    EXPECT_EQ(f.Text(),
              "# written by hand\n"
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name[nl]=Eigen naam\n"
              "Exec=new\n"
              "# a comment in the group\n"
              "Actions=other;\n"
              "\n"
              "[Desktop Action other]\n"
              "Name=Other\n"
              "Exec=other\n"
              "\n"
              "[Desktop Action extra]\n"
              "Name=Extra\n");

    f.ReplaceGroup("Desktop Entry", {{"Type", "Application"}});  // keeps its place and its separator
    // The blank line that was added before this group goes with it, so the text ends at
    // "Name=Other" without a stray empty line.
    f.RemoveGroup("Desktop Action extra");
    f.RemoveKey("Desktop Action other", "Exec");
    EXPECT_EQ(f.Text(),
              "# written by hand\n"
              "[Desktop Entry]\n"
              "Type=Application\n"
              "\n"
              "[Desktop Action other]\n"
              "Name=Other\n");
}

TEST(DesktopEntry, BaseFoldersFollowTheEnvironment) {
    // A copy is taken because the pointer from getenv may no longer be valid after setenv changes
    // the variable.
    const std::string saved = std::getenv("XDG_DATA_HOME");
    setenv("XDG_DATA_HOME", "/somewhere/data", 1);
    EXPECT_EQ(DataHomeFolder(), "/somewhere/data");
    setenv("XDG_DATA_HOME", "relative/data", 1);  // not absolute: ignored
    EXPECT_EQ(DataHomeFolder(), std::string(std::getenv("HOME")) + "/.local/share");
    // An unset variable leads to the same default below HOME as the relative one did.
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(DataHomeFolder(), std::string(std::getenv("HOME")) + "/.local/share");
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
    EXPECT_EQ(ConfigHomeFolder(), std::getenv("XDG_CONFIG_HOME"));
}

TEST(DesktopEntry, Utf8Check) {
    EXPECT_TRUE(IsValidUtf8("caf\xC3\xA9 \xF0\x9F\x98\x80"));
    // The byte FF occurs nowhere in UTF-8. The next check ends after a lead byte that needs one
    // more.
    EXPECT_FALSE(IsValidUtf8("a\xFF"));
    EXPECT_FALSE(IsValidUtf8("\xC3"));
    // ED A0 80 has the shape of a three-byte sequence but decodes to D800, so checking lead and
    // continuation bytes alone would accept it.
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // a surrogate
}
