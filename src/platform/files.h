// File helpers shared by every module that writes files the user must not lose.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorl::platform {

// Replaces `path` with `data` atomically and durably: writes "<path>.tmp<random>" beside it with `mode`,
// fsyncs it, renames it over `path`, then fsyncs the folder. The old file stays untouched until the
// rename, so a crash leaves either the old or the new file complete. Throws EInOutError on failure
// (the temporary file is removed).
void AtomicWriteFile(const std::string& path, const void* data, std::size_t size, unsigned mode = 0600);
inline void AtomicWriteFile(const std::string& path, std::string_view data, unsigned mode = 0600) {
    AtomicWriteFile(path, data.data(), data.size(), mode);
}
inline void AtomicWriteFile(const std::string& path, const std::vector<uint8_t>& data, unsigned mode = 0600) {
    AtomicWriteFile(path, data.data(), data.size(), mode);
}

// Reads a whole file. Throws EFileNotFoundException when it does not exist, EInOutError otherwise.
std::vector<uint8_t> ReadWholeFile(const std::string& path);
std::string ReadWholeFileText(const std::string& path);

bool FileExists(const std::string& path);

}  // namespace quorl::platform
