// File helpers shared by every module that writes files the user must not lose.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace quorl::platform {

// The moments of a write that a crash test may stop at.
enum class TAtomicWriteStep { TempCreated, TempWritten, TempSynced, Renamed };

struct TAtomicWriteOptions {
    unsigned Mode = 0600;
    // Empty: WriterTempPath(path). Given: that fixed name, used only when nothing is there (a stale
    // file of the caller's own is the caller's to remove first); when the final rename fails the new
    // content stays in it. When anything else holds the name (a user's file, a link, a folder) the
    // write goes to WriterTempPath(path) and leaves it alone.
    std::string TempPath;
    // Create missing parent folders (0700).
    bool CreateFolders = false;
    // Raise EFolderFlushError when the folder cannot be flushed after the rename. The rename is the
    // commit point: the new content is the file's content then, only not yet sure to survive a
    // crash, so the caller keeps its data marked unsaved and writes again later.
    bool StrictFolderSync = false;
    void (*OnStep)(TAtomicWriteStep) = nullptr;
};

// The name a write of `path` goes to first: ".<name>.quorltmp-" and 16 random lower-case hex digits, in
// the same folder; hidden, and a name no user picks, so that a leftover can be told from a user's file.
std::string WriterTempPath(const std::string& path);
// True when `name` is such a name for a file named `base`; `ARest` gets what follows the digits (a
// database copy's "-journal", "-wal" or "-shm", else empty).
bool IsWriterTempName(std::string_view name, std::string_view base, std::string_view& ARest);

// Replaces `path` with `data` atomically and durably: writes a temporary file beside it, fsyncs it,
// renames it over `path`, then fsyncs the folder. The old file stays untouched until the rename, so a
// crash leaves either the old or the new file complete. Throws EInOutError on failure (a temporary
// file that did not get its whole content is removed).
void AtomicWriteFile(const std::string& path, const void* data, std::size_t size,
                     const TAtomicWriteOptions& options);
inline void AtomicWriteFile(const std::string& path, const void* data, std::size_t size,
                            unsigned mode = 0600) {
    TAtomicWriteOptions options;
    options.Mode = mode;
    AtomicWriteFile(path, data, size, options);
}
inline void AtomicWriteFile(const std::string& path, std::string_view data, unsigned mode = 0600) {
    AtomicWriteFile(path, data.data(), data.size(), mode);
}
inline void AtomicWriteFile(const std::string& path, const std::vector<uint8_t>& data, unsigned mode = 0600) {
    AtomicWriteFile(path, data.data(), data.size(), mode);
}

// Test hook: makes the folder flush after a rename fail (EIO) while set.
void SetFolderFlushFailsForTesting(bool AFails);

// Reads a whole file. Throws EFileNotFoundException when it does not exist, EInOutError otherwise.
std::vector<uint8_t> ReadWholeFile(const std::string& path);
std::string ReadWholeFileText(const std::string& path);

bool FileExists(const std::string& path);

// True when both names lead to one file: by identity (device and inode) when both exist, else by their
// resolved paths (links, "..", other spellings).
bool SameFile(const std::string& a, const std::string& b);

// The file a path finally names: when its last part is a symbolic link, the link's target, followed
// link by link (a relative target read from the link's folder), also when the last one does not exist
// yet. A path that is no link comes back as it is. A file written there keeps the links that lead to
// it, and what lies beside the file lies in this path's folder. Throws EInOutError for a link that
// cannot be read or a chain of more than 40 links (ELOOP).
std::string ResolveFinalPath(const std::string& path);

}  // namespace quorl::platform
