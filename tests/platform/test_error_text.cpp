// What a message box says about a failed file-system call: real faults of the file layer, the instance
// mutex and the hand-over socket, each in Dutch with its path and cause, and the one table of causes.
#include <cerrno>
#include <cstring>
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
    fs::create_directories(folder + "/a folder/inside");
    test::WriteFile(folder + "/plain", "x");
    const std::string isFolder = "het is een map, geen bestand";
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
             const std::string socketFolder = test::MakeTempFolder("socket");
             fs::create_directories(socketFolder + "/" + kHandoverSocketName + "/inside");
             TNamedMutex mutex("QuorlVaultMutex", socketFolder);
             TInstanceServer server(mutex, {});
         },
         "Kan " + test::IsolatedRoot() + "/tmp/socket"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = TextOf(c.failing);
        EXPECT_EQ(text.rfind(c.expected, 0), 0u) << text;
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
    std::string text, shortText;
    {
        test::TNoFileOverride readOnly;
        if (!readOnly.Active()) {
            test::SetReadOnly(folder, false);
            GTEST_SKIP() << "cannot drop the capability that writes into read-only folders";
        }
        try {
            AtomicWriteFile(path, "data");
        } catch (...) {
            text = DescribeError(std::current_exception());
            shortText = DescribeWriteError(std::current_exception());
        }
    }
    test::SetReadOnly(folder, false);
    const std::string cause = "de map of het bestand is alleen-lezen (geen schrijfrechten)";
    EXPECT_EQ(text, "Kan " + path + " niet aanmaken: " + cause);
    EXPECT_EQ(shortText, path + ": " + cause);
}

// Every error number gets a Dutch cause: the common ones in words, the rest in a general wording with
// the number. None is the system's English text.
TEST(ErrorText, EveryErrorNumberHasADutchCause) {
    EXPECT_EQ(ErrorCause(EBUSY), "het apparaat of het bestand is in gebruik");
    EXPECT_EQ(ErrorCause(EACCES), "de map of het bestand is alleen-lezen (geen schrijfrechten)");
    EXPECT_EQ(ErrorCause(EROFS), "het bestandssysteem is alleen-lezen");
    EXPECT_EQ(ErrorCause(ENOSPC), "er is geen ruimte meer op het apparaat");
    EXPECT_EQ(ErrorCause(4242), "onbekende systeemfout (foutnummer 4242)");
    for (int code = 1; code < 134; ++code) {
        const std::string cause = ErrorCause(code);
        EXPECT_NE(cause, std::strerror(code)) << code;
        EXPECT_FALSE(cause.empty()) << code;
    }
    EXPECT_EQ(DescribeFileError(TFileAction::faLock, "/x/QuorlVaultMutex", EBUSY),
              "Kan /x/QuorlVaultMutex niet vergrendelen: het apparaat of het bestand is in gebruik");
    EXPECT_EQ(
        DescribeFileError(TFileAction::faRemove, "/x/oud.vault", EPERM),
        "Kan /x/oud.vault niet verwijderen: de map of het bestand is alleen-lezen (geen schrijfrechten)");
    EXPECT_EQ(DescribeFileError(TFileAction::faOpen, "/x/quorl.vault", EACCES),
              "Kan /x/quorl.vault niet openen: geen toegang tot de map of het bestand (geen leesrechten)");
    // Errors that carry their own text keep it.
    EXPECT_EQ(DescribeError(EArgumentException("Geen doelbestand opgegeven.")),
              "Geen doelbestand opgegeven.");
}

}  // namespace
