/*
 * Runs TIniFile against real files in temporary folders: a test puts down exact bytes, makes a
 * read, write or delete, and compares the answer or the whole file that is left. Most rules stand
 * in tables of cases, each with a file of its own. Written values are read back through
 * ReadString, so the writer has to change the very line the reader finds. Inode numbers and the
 * mode show when a file is replaced, left alone or private, and edits made behind the object's
 * back show that each call works from the disk.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/test_env.h"
#include "platform/exceptions.h"
#include "platform/ini_file.h"

namespace quorl::platform {
namespace {

using test::MakeTempFolder;
using test::ReadFile;
using test::WriteFile;

// Makes the folder but not the file, so a test starts with a missing file until it writes one.
std::string NewIniPath() {
    return MakeTempFolder("ini") + "/quorl.ini";
}

struct TReadCase {
    const char* Label;
    const char* Content;
    const char* Section;
    const char* Key;
    const char* Expected;  // nullptr: the default
};

TEST(IniFile, ReadsLikeThePrivateProfileFunctions) {
    // Names match in any case, and the search stays in the first section of that name: a Path that
    // stands just in a second [Vault] gives the default. A value runs from the first = to the
    // line's end without its outer blanks, so "/a=b;c #d" comes back whole; ; and # make a comment
    // at the start of a line. A line without = is passed over and does not hide a later key.
    const TReadCase cases[] = {
        {"plain", "[Vault]\nPath=/v/a.vault\n", "Vault", "Path", "/v/a.vault"},
        {"section and key case", "[VAULT]\npath=/v\n", "vault", "PATH", "/v"},
        {"CR LF", "[Vault]\r\nPath=/v\r\n[Database]\r\nPath=/d\r\n", "Database", "Path", "/d"},
        {"blanks around", "  [ Vault ]  \n  Path  =  /v  \n", "Vault", "Path", "/v"},
        {"value with = and ;", "[Vault]\nPath=/a=b;c #d\n", "Vault", "Path", "/a=b;c #d"},
        {"empty value", "[Vault]\nPath=\n", "Vault", "Path", ""},
        {"first section wins", "[Vault]\nPath=/one\n[Vault]\nPath=/two\n", "Vault", "Path", "/one"},
        {"first key wins", "[Vault]\nPath=/one\nPATH=/two\n", "Vault", "Path", "/one"},
        {"key only in later duplicate section", "[Vault]\nX=1\n[Vault]\nPath=/two\n", "Vault", "Path",
         nullptr},
        {"key in another section", "[Database]\nPath=/d\n", "Vault", "Path", nullptr},
        {"key before any section", "Path=/x\n[Vault]\n", "Vault", "Path", nullptr},
        {"comment line", "[Vault]\n;Path=/x\n#Path=/y\n", "Vault", "Path", nullptr},
        {"no line end at the end", "[Vault]\nPath=/v", "Vault", "Path", "/v"},
        {"byte-order mark", "\xEF\xBB\xBF[Vault]\nPath=/v\n", "Vault", "Path", "/v"},
        {"line without =", "[Vault]\nPath\nPath=/v\n", "Vault", "Path", "/v"},
    };
    for (const TReadCase& c : cases) {
        SCOPED_TRACE(c.Label);
        TIniFile ini(NewIniPath());
        WriteFile(ini.FileName(), c.Content);
        // The default text occurs in no case's content, so a key with an empty value can be told
        // from a key that is not found.
        EXPECT_EQ(ini.ReadString(c.Section, c.Key, "<default>"), c.Expected ? c.Expected : "<default>");
        // ValueExists must agree with the lookup above; a key with an empty value exists.
        EXPECT_EQ(ini.ValueExists(c.Section, c.Key), c.Expected != nullptr);
    }
}

TEST(IniFile, MissingFileGivesDefaults) {
    TIniFile ini(NewIniPath());
    EXPECT_FALSE(ini.FileExists());
    EXPECT_EQ(ini.ReadString("Vault", "Path", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadInteger("Launcher", "Size", 72), 72);
    EXPECT_FALSE(ini.ValueExists("Vault", "Path"));
}

TEST(IniFile, IntegersParseAsDecimalOrGiveTheDefault) {
    // The whole text must be a decimal number that fits an int, blanks around it aside: "12abc"
    // gives 99, not 12, and 2147483648, one past the largest int, gives 99 instead of wrapping. No
    // case has 99 as its text, so 99 means the default. The smallest int is written as a
    // subtraction because 2147483648 is no int literal.
    const std::pair<const char*, int> cases[] = {
        {"12", 12},
        {" -5 ", -5},
        {"+7", 7},
        {"0", 0},
        {"abc", 99},
        {"12abc", 99},
        {"", 99},
        {"1.5", 99},
        {"$1F", 99},
        {"0x10", 99},
        {"2147483647", 2147483647},
        {"2147483648", 99},
        {"-2147483648", -2147483647 - 1},
        {"- 5", 99},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        TIniFile ini(NewIniPath());
        WriteFile(ini.FileName(), std::string("[Launcher]\nSize=") + text + "\n");
        EXPECT_EQ(ini.ReadInteger("Launcher", "Size", 99), expected);
    }
}

struct TWriteCase {
    const char* Label;
    const char* Before;  // nullptr: no file
    const char* Section;
    const char* Key;
    const char* Value;
    // The complete file, so a change to any other line fails the case too.
    const char* After;
};

TEST(IniFile, WriteChangesOneLineAndKeepsTheRest) {
    // A line changed in place keeps the file's spelling of the key and its line end, but loses the
    // blanks around =: "PATH = old" becomes "PATH=/new". A new key goes right after the section's
    // last key, before the blank line that follows. Added lines take the line end the file uses,
    // and a last line without one gets it first; a changed last line stays without. After a lone
    // CR the missing LF is supplied, so "\r" grows to "\r\n" before the new section.
    const TWriteCase cases[] = {
        {"new file", nullptr, "Vault", "Path", "/v", "[Vault]\nPath=/v\n"},
        {"value in place, CR LF and comments kept",
         "; mine\r\n[vault]\r\nPATH = old\r\nOther=1\r\n\r\n[Database]\r\nPath=/d\r\n", "Vault", "Path",
         "/new", "; mine\r\n[vault]\r\nPATH=/new\r\nOther=1\r\n\r\n[Database]\r\nPath=/d\r\n"},
        {"key added after the section's last key", "[Launcher]\nLeft=1\n\n[Vault]\nPath=/v\n", "Launcher",
         "Top", "2", "[Launcher]\nLeft=1\nTop=2\n\n[Vault]\nPath=/v\n"},
        {"key added to a section without keys", "[Launcher]\n[Vault]\n", "Launcher", "Size", "72",
         "[Launcher]\nSize=72\n[Vault]\n"},
        {"key added at an end without line break", "[Launcher]\r\nLeft=1", "Launcher", "Top", "2",
         "[Launcher]\r\nLeft=1\r\nTop=2\r\n"},
        {"section appended", "[Vault]\nPath=/v\n", "Database", "Path", "/d",
         "[Vault]\nPath=/v\n\n[Database]\nPath=/d\n"},
        {"section appended after a line without break", "[Vault]\nPath=/v", "Database", "Path", "/d",
         "[Vault]\nPath=/v\n\n[Database]\nPath=/d\n"},
        {"only the first of duplicate sections", "[Vault]\nPath=/1\n[Vault]\nPath=/2\n", "Vault", "Path",
         "/x", "[Vault]\nPath=/x\n[Vault]\nPath=/2\n"},
        {"value with = and ;", "[Vault]\nPath=/v\n", "Vault", "Path", "/a=b;c", "[Vault]\nPath=/a=b;c\n"},
        {"last line without break", "[Vault]\nPath=/v", "Vault", "Path", "/w", "[Vault]\nPath=/w"},
        {"byte-order mark kept", "\xEF\xBB\xBF[Vault]\nPath=/v\n", "Vault", "Path", "/w",
         "\xEF\xBB\xBF[Vault]\nPath=/w\n"},
        // a carriage return without its line feed at the very end is no line break yet
        {"section appended after a lone CR", "\r", "1", "1", "", "\r\n[1]\n1=\n"},
        {"key added after a lone CR", "[Vault]\r", "Vault", "Path", "/v", "[Vault]\r\nPath=/v\n"},
        {"a lone CR at the end keeps ending its line", "\r\n[\n=\r", "u", "z", "",
         "\r\n[\n=\r\n\r\n[u]\r\nz=\r\n"},
    };
    for (const TWriteCase& c : cases) {
        SCOPED_TRACE(c.Label);
        TIniFile ini(NewIniPath());
        if (c.Before) WriteFile(ini.FileName(), c.Before);
        ini.WriteString(c.Section, c.Key, c.Value);
        EXPECT_EQ(ReadFile(ini.FileName()), c.After);
        // With duplicate sections or keys this fails unless the write went to the one that reads
        // prefer.
        EXPECT_EQ(ini.ReadString(c.Section, c.Key, "<default>"), c.Value);
        if (c.Before) {
            // A second file with the old content serves as the yardstick: a lookup that the write
            // did not aim at must give the same answer before and after it.
            TIniFile before(NewIniPath());
            WriteFile(before.FileName(), c.Before);
            EXPECT_EQ(ini.ReadString("", "", "<default>"), before.ReadString("", "", "<default>"));
        }
    }
}

TEST(IniFile, DeleteKeysUndoesWhatWritesAdded) {
    // Once its last key is gone a section is dropped together with one blank line, so [A] and [B]
    // end up one blank line apart, as before. A comment counts as content and keeps the section.
    // As with writes, a second section of the same name is not touched.
    const struct {
        const char* Label;
        const char* Before;
        const char* After;  // nullptr: unchanged, and not written
    } cases[] = {
        {"keys of a section that stays", "[Database]\nPath=/d\nMovedTo=/t\nmovedfrom=/o\n",
         "[Database]\nPath=/d\n"},
        {"an appended section goes with its blank line", "[Vault]\nPath=/v\n\n[Database]\nMovedTo=/t\n",
         "[Vault]\nPath=/v\n"},
        {"an emptied section between others", "[A]\nx=1\n\n[Database]\nMovedTo=/t\n\n[B]\ny=2\n",
         "[A]\nx=1\n\n[B]\ny=2\n"},
        {"a comment keeps its section", "[Database]\n; mine\nMovedTo=/t\n", "[Database]\n; mine\n"},
        {"only the first section of the name", "[Database]\nMovedTo=/1\n[Database]\nMovedTo=/2\n",
         "[Database]\nMovedTo=/2\n"},
        {"CR LF kept", "[Database]\r\nPath=/d\r\nMovedTo=/t\r\n", "[Database]\r\nPath=/d\r\n"},
        {"no such key", "[Database]\nPath=/d\n", nullptr},
        {"the key in another section", "[Vault]\nMovedTo=/t\n", nullptr},
        {"a section at the end after a line without break", "[Vault]\nPath=/v\n\n[Database]\nMovedTo=/t",
         "[Vault]\nPath=/v\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        TIniFile ini(NewIniPath());
        WriteFile(ini.FileName(), c.Before);
        struct stat before {};
        ASSERT_EQ(stat(ini.FileName().c_str(), &before), 0);
        // Both names are passed in each case, though most files hold just one of them; a name that
        // is not there is no error.
        ini.DeleteKeys("Database", {"MovedTo", "MovedFrom"});
        EXPECT_EQ(ReadFile(ini.FileName()), c.After ? c.After : c.Before);
        struct stat after {};
        ASSERT_EQ(stat(ini.FileName().c_str(), &after), 0);
        if (!c.After) {
            // A write puts a new file in place, with a new inode, so an equal number shows that
            // nothing was written.
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
    }
    // Written and removed again: the file is as it was.
    TIniFile ini(NewIniPath());
    WriteFile(ini.FileName(), "[Vault]\nPath=/v\n");
    ini.WriteString("Database", "MovedTo", "/t");
    ini.WriteString("Database", "MovedFrom", "/o");
    // Section and keys are given in another case than they were written in and must still match.
    // With both keys gone, the section that WriteString appended and its blank line go as well.
    ini.DeleteKeys("database", {"movedto", "MOVEDFROM"});
    EXPECT_EQ(ReadFile(ini.FileName()), "[Vault]\nPath=/v\n");
    TIniFile missing(NewIniPath());
    // Deleting from a missing file is no error and does not create it.
    missing.DeleteKeys("Vault", {"Path"});
    EXPECT_FALSE(missing.FileExists());
}

TEST(IniFile, NewFileIsPrivateAndReplacedWhole) {
    TIniFile ini(NewIniPath());
    ini.WriteInteger("Launcher", "Size", 80);
    struct stat st {};
    ASSERT_EQ(stat(ini.FileName().c_str(), &st), 0);
    // The mask drops the file-type bits; what is left is read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The old file still exists while its replacement is written, so the two cannot share an inode
    // number.
    const ino_t before = st.st_ino;
    ini.WriteInteger("Launcher", "Size", -3);
    ASSERT_EQ(stat(ini.FileName().c_str(), &st), 0);
    EXPECT_NE(st.st_ino, before);  // renamed into place, never rewritten in place
    EXPECT_EQ(ReadFile(ini.FileName()), "[Launcher]\nSize=-3\n");
}

TEST(IniFile, NothingIsCached) {
    TIniFile ini(NewIniPath());
    ini.WriteString("Vault", "Path", "/a");
    WriteFile(ini.FileName(), "[Vault]\nPath=/changed-behind-our-back\n");
    EXPECT_EQ(ini.ReadString("Vault", "Path", ""), "/changed-behind-our-back");
    // The write must start from what is on disk now; starting from the content of the first write
    // would bring "/a" back.
    ini.WriteString("Database", "Path", "/d");
    EXPECT_EQ(ReadFile(ini.FileName()), "[Vault]\nPath=/changed-behind-our-back\n\n[Database]\nPath=/d\n");
}

TEST(IniFile, RefusesWhatWouldBreakTheLines) {
    TIniFile ini(NewIniPath());
    WriteFile(ini.FileName(), "[Vault]\nPath=/v\n");
    // Each entry would read back as something else: a line break in a value could start a section
    // of its own, "Pa=th" would be read as key "Pa", and ";Path" as a comment. The value with a
    // zero byte is built with its length, 4, since a plain literal would end at the zero.
    const std::tuple<const char*, const char*, std::string> bad[] = {
        {"Vault", "Path", "/x\n[Database]\nPath=/evil"},
        {"Vault", "Path", "/x\r"},
        {"Vault", "Path", std::string("/x\0y", 4)},
        {"Vault", "Pa=th", "/x"},
        {"Vault", "", "/x"},
        {"Vault", ";Path", "/x"},
        {"Va]ult", "Path", "/x"},
        {"", "Path", "/x"},
        {"Vault\n", "Path", "/x"},
        // blanks around a value are not kept by the reader, so they would come back changed
        {"Vault", "Path", " "},
        {"Vault", "Path", "/x "},
        {"Vault", "Path", "\t/x"},
    };
    for (const auto& [section, key, value] : bad) {
        SCOPED_TRACE(std::string(section) + "/" + key);
        EXPECT_THROW(ini.WriteString(section, key, value), EArgumentException);
    }
    // Arguments are checked before the file is touched, so it is unchanged after all the refusals.
    EXPECT_EQ(ReadFile(ini.FileName()), "[Vault]\nPath=/v\n");
}

}  // namespace
}  // namespace quorl::platform
