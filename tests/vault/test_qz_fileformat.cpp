/*
 * Pins down the vault file's byte layout and how vault files are read and written on disk. The
 * layout tests build a file from a header and payload, compare it byte for byte and parse it back,
 * also with a file from the independent writer. The file tests prepare real temporary folders,
 * call WriteVaultFile and inspect content, mode and folder listing afterwards. Link and crash
 * tests look inside a running write through its step hook, whose plain functions communicate
 * through globals. The crash tests fork a child that is killed while writing, then read the vault
 * in the parent.
 */
#include <gtest/gtest.h>

#include "common/test_util.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/test_env.h"
#include "platform/exceptions.h"
#include "vault/independent_vault.h"
#include "vault/qz_fileformat.h"

namespace quorl {
namespace {

using test::ErrorOf;

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Fills n bytes counting up from start and wrapping at 256, so Seq(500, 1) holds 0 again at index
// 255. Different starts make an old and a new file differ from the first byte on.
Bytes Seq(std::size_t n, uint8_t start = 0) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(start + i);
    return b;
}

void Put(const std::string& path, const Bytes& b) {
    test::WriteFile(path, std::string(b.begin(), b.end()));
}

Bytes Get(const std::string& path) {
    std::string s = test::ReadFile(path);
    return Bytes(s.begin(), s.end());
}

// Uses lstat, so a link would report its own mode, not that of its target. The mask 07777 keeps
// the set-id and sticky bits, so a comparison with 0600 also proves those are clear.
unsigned Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TVaultHeader SampleHeader() {
    TVaultHeader h;
    h.Version = VaultFormatVersion;
    for (int i = 0; i < 16; ++i) h.Salt[i] = static_cast<uint8_t>(0x10 + i);
    // The four bytes all differ, so a wrong byte order shows: little-endian gives 01 02 03 04.
    h.Iterations = 0x04030201;
    h.MemoryKB = 0x00080000;
    h.Parallelism = 0xA1B2C3D4;
    for (int i = 0; i < 12; ++i) h.Nonce[i] = static_cast<uint8_t>(0xE0 + i);
    return h;
}

TEST(VaultLayout, BuildWritesEveryFieldAtItsOffsetLittleEndian) {
    Bytes payload = Seq(35, 0x40);
    Bytes file = BuildVaultFile(SampleHeader(), payload);
    Bytes expected = {0x02, 0x00};
    for (int i = 0; i < 16; ++i) expected.push_back(static_cast<uint8_t>(0x10 + i));
    // Twelve bytes, three fields of four in the order iterations, memory, parallelism: 0x00080000
    // becomes 00 00 08 00 and 0xA1B2C3D4 becomes D4 C3 B2 A1.
    for (uint8_t b : {0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x08, 0x00, 0xD4, 0xC3, 0xB2, 0xA1})
        expected.push_back(b);
    for (int i = 0; i < 12; ++i) expected.push_back(static_cast<uint8_t>(0xE0 + i));
    ASSERT_EQ(expected.size(), VaultHeaderSize);
    expected.insert(expected.end(), payload.begin(), payload.end());
    EXPECT_EQ(file, expected);

    TVaultHeader h = ParseVaultHeader(file);
    EXPECT_EQ(h.Version, 2);
    EXPECT_EQ(h.Salt, SampleHeader().Salt);
    EXPECT_EQ(h.Iterations, 0x04030201u);
    EXPECT_EQ(h.MemoryKB, 0x00080000u);
    EXPECT_EQ(h.Parallelism, 0xA1B2C3D4u);
    EXPECT_EQ(h.Nonce, SampleHeader().Nonce);
    // An empty payload is accepted and leaves the bare header: 2 + 16 + 3 * 4 + 12 = 42 bytes.
    EXPECT_EQ(BuildVaultFile(SampleHeader(), {}).size(), 42u);
}

TEST(VaultLayout, ParseNeedsTheWholeHeader) {
    // 41 bytes is one short of a header; the next check shows that exactly 42 is enough.
    EXPECT_EQ(ErrorOf<EReadError>([] { ParseVaultHeader(Bytes(41, 2)); }),
              "Data too small to contain a valid header");
    EXPECT_EQ(ParseVaultHeader(BuildVaultFile(SampleHeader(), {})).Nonce, SampleHeader().Nonce);
}

// A file sealed by the independent writer has exactly our layout around its payload.
TEST(VaultLayout, AgreesWithTheIndependentWriter) {
    std::array<uint8_t, 16> salt;
    std::array<uint8_t, 12> nonce;
    for (int i = 0; i < 16; ++i) salt[i] = static_cast<uint8_t>(3 * i);
    for (int i = 0; i < 12; ++i) nonce[i] = static_cast<uint8_t>(200 + i);
    Bytes doc = {'{', '}'};
    Bytes sealed = test::IndependentSeal("pw", doc, salt, nonce, 1, 64, 2);
    // The overhead around the document is constant, so a two-byte document gives a file of
    // VaultMinFileSize + 2 bytes.
    ASSERT_EQ(sealed.size(), doc.size() + VaultMinFileSize);
    TVaultHeader h = ParseVaultHeader(sealed);
    EXPECT_EQ(h.Version, VaultFormatVersion);
    EXPECT_EQ(h.Salt, salt);
    EXPECT_EQ(h.Nonce, nonce);
    EXPECT_EQ(h.Iterations, 1u);
    EXPECT_EQ(h.MemoryKB, 64u);
    EXPECT_EQ(h.Parallelism, 2u);
    // Rebuilding from the parsed header and the untouched rest must give the same bytes, which
    // covers field order and offsets as well as the values checked above.
    EXPECT_EQ(BuildVaultFile(h, std::span(sealed).subspan(VaultHeaderSize)), sealed);
}

TEST(VaultFiles, ReadChecksPresenceAndSize) {
    const std::string dir = test::MakeTempFolder("read");
    const std::string missing = dir + "/none.vault";
    EXPECT_EQ(ErrorOf<EFileNotFoundException>([&] { ReadVaultFile(missing); }),
              "Vault file not found: " + missing);
    // A folder exists but is no readable vault, and is reported with the same error as a missing
    // file.
    EXPECT_EQ(ErrorOf<EFileNotFoundException>([&] { ReadVaultFile(dir); }), "Vault file not found: " + dir);
    Put(dir + "/41", Seq(41));
    EXPECT_EQ(ErrorOf<EReadError>([&] { ReadVaultFile(dir + "/41"); }), "Invalid vault file: too small");
    Put(dir + "/empty", {});
    EXPECT_EQ(ErrorOf<EReadError>([&] { ReadVaultFile(dir + "/empty"); }), "Invalid vault file: too small");
    // 42 bytes, a header without payload, is the smallest size that reads back. Reading does not
    // judge the content: Seq(n, 7) starts with 07 08, which is no valid version, and still comes
    // back unchanged.
    for (std::size_t n : {42u, 73u, 74u, 100000u}) {
        Put(dir + "/f", Seq(n, 7));
        EXPECT_EQ(ReadVaultFile(dir + "/f"), Seq(n, 7));
    }
}

TEST(VaultFiles, WriteRefusesAnEmptyPath) {
    EXPECT_EQ(ErrorOf<Exception>([] { WriteVaultFile("", Seq(80)); }), "Vault pad is leeg");
}

TEST(VaultFiles, WriteCreatesMissingFoldersAndPrivateFiles) {
    const std::string root = test::MakeTempFolder("mk");
    const std::string path = root + "/a/b/c/quorl.vault";
    // The umask belongs to the whole process, so it is put back before the checks. With it at 0,
    // the modes below come from what the writer asks for, not from the environment.
    mode_t old = umask(0);  // even a permissive umask gives a private file
    WriteVaultFile(path, Seq(90));
    umask(old);
    EXPECT_EQ(ReadVaultFile(path), Seq(90));
    EXPECT_EQ(Mode(path), 0600u);
    EXPECT_EQ(Mode(root + "/a"), 0700u);
    EXPECT_EQ(Mode(root + "/a/b/c"), 0700u);
}

TEST(VaultFiles, WriteReplacesTheOldFileAndLeavesNoTemporaryFile) {
    const std::string dir = test::MakeTempFolder("over");
    const std::string path = dir + "/v.vault";
    // The old file is longer than the new one and readable by others, so a tail left behind or a
    // mode carried over would show in the checks below.
    Put(path, Seq(500, 1));
    chmod(path.c_str(), 0644);
    WriteVaultFile(path, Seq(80, 9));
    EXPECT_EQ(ReadVaultFile(path), Seq(80, 9));
    EXPECT_EQ(Mode(path), 0600u);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"v.vault"});

    // Read back with Get, because ReadVaultFile refuses anything shorter than a header.
    WriteVaultFile(path, {});  // nothing to write is still a complete (empty) file
    EXPECT_TRUE(Get(path).empty());
}

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    // Directory iteration has no defined order, and the callers compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

// "<vault>.tmp" is taken only when it is free or holds what a write of ours cut short (nothing, or a
// vault header or part of one); whatever else a user keeps there survives the save, which succeeds.
TEST(VaultFiles, TheFixedTemporaryNameTakesOnlyALeftoverOfOurs) {
    const Bytes header = BuildVaultFile(SampleHeader(), {});
    // Each case puts something at the temporary name before the save. Kept says whether it must
    // still be there afterwards; otherwise the name must be free again.
    const struct {
        const char* Label;
        std::function<void(const std::string& tmp)> Make;
        bool Kept;
    } cases[] = {
        {"nothing there", [](const std::string&) {}, false},
        {"an empty leftover", [](const std::string& tmp) { Put(tmp, {}); }, false},
        {"a header cut short",
         [&](const std::string& tmp) { Put(tmp, Bytes(header.begin(), header.begin() + 9)); }, false},
        {"a whole header", [&](const std::string& tmp) { Put(tmp, header); }, false},
        {"a user's text file", [](const std::string& tmp) { test::WriteFile(tmp, "notities\n"); }, true},
        {"a link to a user's file",
         [](const std::string& tmp) {
             // The link's target lies in the same folder, so its name is part of the listing
             // compared after the save.
             test::WriteFile(tmp + "-victim", "eigen bestand");
             fs::create_symlink(tmp + "-victim", tmp);
         },
         true},
        {"a dangling link", [](const std::string& tmp) { fs::create_symlink("nowhere", tmp); }, true},
        {"a folder", [](const std::string& tmp) { test::WriteFile(tmp + "/inside", "x"); }, true},
        {"a whole vault of an earlier failure",
         [&](const std::string& tmp) {
             // Starts with a valid header but goes on to 200 bytes. A valid start is therefore not
             // enough to be taken as a leftover: anything beyond the header makes the write keep
             // it.
             Bytes whole = header;
             whole.resize(200, 0x5a);
             Put(tmp, whole);
         },
         true},
        {"a header's length that is no header", [](const std::string& tmp) { Put(tmp, Seq(42)); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        const std::string dir = test::MakeTempFolder("fixed");
        const std::string path = dir + "/quorl.vault", tmp = path + ".tmp";
        Put(path, Seq(300, 1));
        c.Make(tmp);
        // symlink_status looks at the name itself. Following the link would report a dangling one
        // as not found, the same as a free name.
        const auto before = fs::symlink_status(tmp).type();
        const std::string content = fs::is_regular_file(fs::symlink_status(tmp)) ? test::ReadFile(tmp) : "";
        // Taken after Make, so it includes whatever the case put there; the save may neither add
        // to it nor remove from it.
        const std::vector<std::string> names = NamesIn(dir);

        WriteVaultFile(path, Seq(80, 9));
        EXPECT_EQ(Get(path), Seq(80, 9));
        EXPECT_EQ(Mode(path), 0600u);
        if (c.Kept) {
            EXPECT_EQ(fs::symlink_status(tmp).type(), before);
            if (before == fs::file_type::regular) EXPECT_EQ(test::ReadFile(tmp), content);
            EXPECT_EQ(NamesIn(dir), names);  // nothing of the write stays beside them
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(tmp)));
            EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"quorl.vault"});
        }
    }
    // An empty file of another user is no leftover of ours (only root can make one).
    const std::string dir = test::MakeTempFolder("foreign");
    const std::string path = dir + "/quorl.vault";
    Put(path + ".tmp", {});
    // The file is empty, just like the leftover that is taken above, so the owner is the one
    // difference that must save it. Without root the chown cannot be done and this part is passed
    // over.
    if (geteuid() == 0 && chown((path + ".tmp").c_str(), 65534, 65534) == 0) {
        WriteVaultFile(path, Seq(80, 9));
        EXPECT_EQ(Get(path), Seq(80, 9));
        struct stat st {};
        ASSERT_EQ(lstat((path + ".tmp").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
    }
}

// A vault reached through a symbolic link (into a synchronised folder, say) is written where the link
// leads: the temporary file lies beside that file and is renamed there, and the link stays a link.
std::string g_linkFolder, g_targetFolder;
std::vector<std::string> g_seenBesideLink, g_seenBesideTarget;
// Runs inside WriteVaultFile. TempWritten comes before the rename, so the temporary file is still
// visible under its own name and the listings show which folder it is in.
void NoteFolders(TVaultWriteStep step) {
    if (step != TVaultWriteStep::TempWritten) return;
    g_seenBesideLink = NamesIn(g_linkFolder);
    g_seenBesideTarget = NamesIn(g_targetFolder);
}

TEST(VaultFiles, ALinkedVaultIsWrittenWhereTheLinkLeads) {
    const struct {
        const char* Label;
        bool Relative;
        bool TargetExists;
    } cases[] = {
        {"absolute link", false, true},
        {"relative link", true, true},
        {"link to a vault not made yet", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        g_linkFolder = test::MakeTempFolder("Documents");
        g_targetFolder = test::MakeTempFolder("Sync");
        const std::string link = g_linkFolder + "/quorl.vault", target = g_targetFolder + "/quorl.vault";
        if (c.TargetExists) Put(target, Seq(300, 1));
        // A relative link is resolved from the folder that holds it, not from the working folder,
        // so ".." leads to the parent that both temporary folders share.
        fs::create_symlink(
            c.Relative ? "../" + fs::path(g_targetFolder).filename().string() + "/quorl.vault" : target,
            link);
        SetVaultWriteHookForTesting(NoteFolders);
        WriteVaultFile(link, Seq(80, 9));
        SetVaultWriteHookForTesting(nullptr);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(Get(target), Seq(80, 9));
        EXPECT_EQ(Mode(target), 0600u);
        EXPECT_EQ(g_seenBesideLink, std::vector<std::string>{"quorl.vault"});
        // When the target does not exist yet, the temporary file is alone in its folder until the
        // rename.
        const std::vector<std::string> withTemp =
            c.TargetExists ? std::vector<std::string>{"quorl.vault", "quorl.vault.tmp"}
                           : std::vector<std::string>{"quorl.vault.tmp"};
        EXPECT_EQ(g_seenBesideTarget, withTemp);
        EXPECT_EQ(NamesIn(g_targetFolder), std::vector<std::string>{"quorl.vault"});
        EXPECT_EQ(NamesIn(g_linkFolder), std::vector<std::string>{"quorl.vault"});
    }
}

TEST(VaultFiles, WriteToAPathWithoutFolderUsesTheWorkingFolder) {
    const std::string dir = test::MakeTempFolder("cwd");
    // The working folder is shared by the whole process, so it is restored before the result is
    // checked.
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    WriteVaultFile("here.vault", Seq(74));
    fs::current_path(before);
    EXPECT_EQ(Get(dir + "/here.vault"), Seq(74));
}

// When the rename cannot happen, the error reaches the caller, whatever is at the path stays, and
// the new content waits in the temporary file.
TEST(VaultFiles, FailedRenameKeepsWhatIsThereAndTheNewContent) {
    const std::string dir = test::MakeTempFolder("ren");
    const std::string path = dir + "/v.vault";
    // A file cannot be renamed over a folder, which makes the last step fail after the content has
    // been written. The inner folder shows that nothing at the path was cleared away first.
    fs::create_directories(path + "/inside");
    EXPECT_THROW(WriteVaultFile(path, Seq(80)), EInOutError);
    EXPECT_TRUE(fs::is_directory(path + "/inside"));
    EXPECT_EQ(Get(path + ".tmp"), Seq(80));
}

// ---- crash safety: a writer killed at any moment leaves the old or the new file complete ----

TVaultWriteStep g_killAt;
// SIGKILL cannot be caught, so no destructor or cleanup of the writer runs after the chosen step.
void KillSelfAt(TVaultWriteStep step) {
    if (step == g_killAt) kill(getpid(), SIGKILL);
}

// Also reaps the child. A child that exits by itself fails the second check; on Linux, exit code 3
// shows as status 768.
void ExpectKilled(pid_t pid) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST(VaultCrash, KilledAtEachStepLeavesOldOrNewFile) {
    const std::string dir = test::MakeTempFolder("crash");
    const std::string path = dir + "/v.vault";
    const Bytes oldFile = Seq(300000, 1), newFile = Seq(200000, 2);
    struct Case {
        TVaultWriteStep step;
        bool expectNew;
    };
    // The rename is the turning point: killed at a step before it, the path still holds the old
    // file; killed right after it, the new one.
    for (Case c : {Case{TVaultWriteStep::TempCreated, false}, Case{TVaultWriteStep::TempWritten, false},
                   Case{TVaultWriteStep::TempSynced, false}, Case{TVaultWriteStep::Renamed, true}}) {
        SCOPED_TRACE(static_cast<int>(c.step));
        WriteVaultFile(path, oldFile);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Set in the child after the fork, so the parent's copy of the hook stays unset and
            // its own writes further down are not killed.
            g_killAt = c.step;
            SetVaultWriteHookForTesting(KillSelfAt);
            WriteVaultFile(path, newFile);
            // Reached if the hook never fired. _exit keeps the child from running the remaining
            // tests, and its normal exit makes ExpectKilled fail.
            _exit(3);
        }
        ExpectKilled(pid);
        EXPECT_EQ(ReadVaultFile(path), c.expectNew ? newFile : oldFile);
        EXPECT_EQ(Mode(path), 0600u);
        // The next write succeeds. A leftover it cannot tell for ours (here the whole new content)
        // stays for the start's sweep; an empty one it takes.
        WriteVaultFile(path, oldFile);
        EXPECT_EQ(ReadVaultFile(path), oldFile);
        if (fs::exists(path + ".tmp")) EXPECT_EQ(Get(path + ".tmp"), newFile);
        // Killed at TempCreated, the leftover is empty and the next write uses it up; after
        // Renamed the name is already free. At the two steps between, all 200000 bytes are there,
        // since data handed to the kernel outlives the process, synced or not.
        EXPECT_EQ(fs::exists(path + ".tmp"),
                  c.step == TVaultWriteStep::TempWritten || c.step == TVaultWriteStep::TempSynced);
        // Frees the name, so that the next case starts without a leftover.
        fs::remove(path + ".tmp");
    }
}

TEST(VaultCrash, KilledAtRandomMomentsLeavesOldOrNewFile) {
    const std::string dir = test::MakeTempFolder("crashr");
    const std::string path = dir + "/v.vault";
    // 1 MiB and 3 MiB with different first bytes, so a cut or mixed file equals neither.
    const Bytes a = Seq(1 << 20, 0xA0), b = Seq(3 << 20, 0xB0);
    WriteVaultFile(path, a);
    std::mt19937 rng(1234);
    int midWrite = 0;
    for (int round = 0; round < 30; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            (void)!write(ready[1], "x", 1);
            // Writes without end until the kill. Even rounds write b, so the first write already
            // replaces the a laid down before.
            for (unsigned i = 0;; ++i) WriteVaultFile(path, i % 2 ? a : b);
        }
        // With the parent's writing end closed, a child that dies early makes the read below
        // return 0 and fail, instead of waiting forever.
        close(ready[1]);
        char x;
        ASSERT_EQ(read(ready[0], &x, 1), 1);
        close(ready[0]);
        // The byte from the pipe shows that the child is running, so the delay of 0 to 8 ms counts
        // from about its first write and not from the fork.
        usleep(std::uniform_int_distribution<int>(0, 8000)(rng));
        kill(pid, SIGKILL);
        ExpectKilled(pid);
        midWrite += fs::exists(path + ".tmp");
        Bytes now = ReadVaultFile(path);
        ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
    }
    // The count depends on timing, so it goes into the test report and decides nothing.
    RecordProperty("killed_with_temporary_file", midWrite);
}

}  // namespace
}  // namespace quorl
