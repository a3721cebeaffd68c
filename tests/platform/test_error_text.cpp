// What a message box says about a failed file-system call: real faults of the file layer, the instance
// mutex and the hand-over socket, each in Dutch with its path and cause, and the one table of causes.
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "common/file_faults.h"
#include "common/test_env.h"
#include "platform/error_text.h"
#include "platform/files.h"
#include "platform/single_instance.h"

namespace fs = std::filesystem;
using namespace quorl;
using namespace quorl::platform;

namespace {

// Turns failing calls into the Dutch text a user would see and compares that text with the
// expected wording. The first two tests provoke real errors on disk, with folders where files
// belong and a folder without write rights. The last one passes error numbers straight to the
// describing functions, which covers causes that are hard to produce in a test. A call that does
// not fail yields "no error", which matches no expected text.
std::string TextOf(const std::function<void()>& AFailing) {
    try {
        AFailing();
    } catch (const std::exception& e) {
        return DescribeError(e);
    }
    return "no error";
}

TEST(ErrorText, FaultsOfTheFileLayerAreDescribedInDutch) {
    const std::string folder = test::MakeTempFolder("faults");
    // The inner folder keeps "a folder" from being empty.
    fs::create_directories(folder + "/a folder/inside");
    test::WriteFile(folder + "/plain", "x");
    const std::string isFolder = "het is een map, geen bestand";
    // The failing calls are stored as functions, so that nothing fails before the loop runs them.
    // They refer to the local folder name and must not outlive this test.
    const struct {
        const char* name;
        std::function<void()> failing;
        std::string expected;
    } cases[] = {
        {"a write below a file", [&] { AtomicWriteFile(folder + "/plain/quorl.vault", "data"); },
         "Kan " + folder + "/plain/quorl.vault niet aanmaken: een deel van het pad is geen map"},
        {"a folder read as a file", [&] { ReadWholeFile(folder + "/a folder"); },
         "Kan " + folder + "/a folder niet lezen: " + isFolder},
        {"a missing file read", [&] { ReadWholeFile(folder + "/missing"); },
         "Kan " + folder + "/missing niet openen: de map of het bestand bestaat niet"},
        {"a folder where the mutex's lock file belongs", [&] { TNamedMutex("a folder", folder); },
         "Kan " + folder + "/a folder niet openen: " + isFolder},
        {"a folder where the hand-over socket belongs",
         [&] {
             // This function runs twice, in the loop and again below, and makes a new folder each
             // time. The full path is thus not known in advance, and the table holds only its
             // beginning.
             const std::string socketFolder = test::MakeTempFolder("socket");
             // A folder with content takes the socket's name, so the server cannot clear that name
             // the way it could remove a leftover socket.
             fs::create_directories(socketFolder + "/" + kHandoverSocketName + "/inside");
             // The server is given the mutex, so the mutex is created first and, as locals are
             // destroyed in reverse order, goes last.
             TNamedMutex mutex("QuorlVaultMutex", socketFolder);
             TInstanceServer server(mutex, {});
         },
         "Kan " + test::IsolatedRoot() + "/tmp/socket"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = TextOf(c.failing);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(text.rfind(c.expected, 0), 0u) << text;
        // English wording from the exception itself must not leak into the Dutch message.
        EXPECT_EQ(text.find("Cannot"), std::string::npos) << text;
    }
    // The last one names the socket it could not make room for.
    const std::string socketText = TextOf(cases[4].failing);
    EXPECT_NE(socketText.find("/" + std::string(kHandoverSocketName) + " niet verwijderen: " + isFolder),
              std::string::npos)
        << socketText;
}

// A folder the user may not write in (as root too): the lead and the cause, and the short form that
// names only the file.
TEST(ErrorText, AReadOnlyFolderIsNamedWithItsCause) {
    const std::string folder = test::MakeTempFolder("ro");
    const std::string path = folder + "/quorl.vault";
    test::SetReadOnly(folder, true);
    // Both texts are declared outside the inner block, because they are compared after the folder
    // is writable again. If the write did not fail they would stay empty and the comparisons would
    // report it.
    std::string text, shortText;
    {
        // Root normally writes into read-only folders regardless of the mode bits. The override
        // lasts for this block only.
        test::TNoFileOverride readOnly;
        if (!readOnly.Active()) {
            // Skipping leaves the test at once, so the folder has to be made writable before it.
            test::SetReadOnly(folder, false);
            GTEST_SKIP() << "cannot drop the capability that writes into read-only folders";
        }
        try {
            AtomicWriteFile(path, "data");
        } catch (...) {
            // Both descriptions are made from the same exception while it is still being handled.
            // Outside the handler std::current_exception would return null.
            text = DescribeError(std::current_exception());
            shortText = DescribeWriteError(std::current_exception());
        }
    }
    test::SetReadOnly(folder, false);
    const std::string cause = "de map of het bestand is alleen-lezen (geen schrijfrechten)";
    EXPECT_EQ(text, "Kan " + path + " niet aanmaken: " + cause);
    // The short form keeps path and cause but drops "Kan" and "niet aanmaken".
    EXPECT_EQ(shortText, path + ": " + cause);
}

// The error numbers the file layer's calls raise (open, read, write, fsync, close, fchmod, rename,
// unlink, mkdir, flock, socket and bind), each with its exact cause; any other number gets the general
// wording with the number.
TEST(ErrorText, TheFileLayersErrorNumbersHaveTheirDutchCauses) {
    // These causes are shared by several numbers: ENOSPC and EDQUOT both say that there is no
    // room, EMFILE and ENFILE that too many files are open.
    const std::string noRoom = "er is geen ruimte meer op het apparaat";
    const std::string noRights = "de map of het bestand is alleen-lezen (geen schrijfrechten)";
    const std::string tooMany = "er zijn te veel bestanden geopend";
    const std::string noDevice = "het apparaat is niet beschikbaar";
    const struct {
        int code;
        // This text appears only in the failure message and tells which calls can give the number.
        const char* raisedBy;
        std::string cause;
    } cases[] = {
        {ENOSPC, "write, fsync, create, mkdir", noRoom},
        {EDQUOT, "write, create, mkdir over the user's quota", noRoom},
        {EROFS, "create, rename, unlink, mkdir on a read-only mount", "het bestandssysteem is alleen-lezen"},
        {EACCES, "create, rename, unlink, mkdir without write rights", noRights},
        {EPERM, "unlink or rename in a sticky folder, fchmod of another's file", noRights},
        {EFBIG, "write past the file size limit", "het bestand mag niet groter worden"},
        {EIO, "write, fsync, close on a failing device", "het apparaat meldt een lees- of schrijffout"},
        {ENOENT, "open, rename, mkdir below a missing folder", "de map of het bestand bestaat niet"},
        {ENOTDIR, "a path through a file", "een deel van het pad is geen map"},
        {EISDIR, "read of a folder, rename onto a folder", "het is een map, geen bestand"},
        {EEXIST, "create of a name that is taken", "er bestaat al een bestand met die naam"},
        {ENOTEMPTY, "rename of a folder onto a full one", "de map is niet leeg"},
        {EBUSY, "rename or unlink of a mount point", "het apparaat of het bestand is in gebruik"},
        {ETXTBSY, "open for writing of a running program", "het bestand is in gebruik door een programma"},
        {EAGAIN, "a lock another process holds", "het bestand is tijdelijk niet beschikbaar"},
        {ELOOP, "open without following a link",
         "het pad is een koppeling (symbolische link) of bevat er te veel"},
        {ENAMETOOLONG, "any path, and a socket path past its limit", "de naam of het pad is te lang"},
        {EXDEV, "rename across file systems", "het doel ligt op een ander bestandssysteem"},
        {EMFILE, "open or socket past the process's limit", tooMany},
        {ENFILE, "open or socket past the system's limit", tooMany},
        {ENOMEM, "open, socket, flock", "er is niet genoeg geheugen"},
        {EADDRINUSE, "bind of the hand-over socket", "het adres is al in gebruik"},
        {ENXIO, "open of a device or socket file", noDevice},
        {ENODEV, "open of a device file without a driver", noDevice},
        {EINVAL, "fsync on a file system that cannot", "het bestandssysteem ondersteunt dit niet"},
        {4242, "any other number", "onbekende systeemfout (foutnummer 4242)"},
    };
    // Here the number is all that is known. Without an action, EACCES gets the wording about write
    // rights.
    for (const auto& c : cases) EXPECT_EQ(ErrorCause(c.code), c.cause) << c.code << ": " << c.raisedBy;
    // The action picks the Dutch verb and the number picks the cause, so faLock with EBUSY gives
    // "vergrendelen" followed by the table's text for EBUSY.
    EXPECT_EQ(DescribeFileError(TFileAction::faLock, "/x/QuorlVaultMutex", EBUSY),
              "Kan /x/QuorlVaultMutex niet vergrendelen: het apparaat of het bestand is in gebruik");
    EXPECT_EQ(
        DescribeFileError(TFileAction::faRemove, "/x/oud.vault", EPERM),
        "Kan /x/oud.vault niet verwijderen: de map of het bestand is alleen-lezen (geen schrijfrechten)");
    // The action can change the cause too: EACCES while opening speaks of missing read rights,
    // where the table above speaks of write rights.
    EXPECT_EQ(DescribeFileError(TFileAction::faOpen, "/x/quorl.vault", EACCES),
              "Kan /x/quorl.vault niet openen: geen toegang tot de map of het bestand (geen leesrechten)");
    // Errors that carry their own text keep it.
    EXPECT_EQ(DescribeError(EArgumentException("Geen doelbestand opgegeven.")),
              "Geen doelbestand opgegeven.");
}

}  // namespace
