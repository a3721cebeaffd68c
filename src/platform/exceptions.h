// The run-time library's exception classes that the back end raises and callers tell apart.
// All derive from Exception (a std::runtime_error) so a single catch shows any message.
#pragma once

#include <stdexcept>
#include <string>

namespace quorl {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& msg) : std::runtime_error(msg) {}
};

#define QUORL_EXCEPTION(Name, Base)                          \
    class Name : public Base {                               \
    public:                                                  \
        explicit Name(const std::string& msg) : Base(msg) {} \
    };

QUORL_EXCEPTION(EAssertionFailed, Exception)  // a violated precondition (always on, never assert())
QUORL_EXCEPTION(ERangeError, Exception)       // an index, size or count outside its range
QUORL_EXCEPTION(EIntOverflow, Exception)      // a checked sum or product that overflows
QUORL_EXCEPTION(EConvertError, Exception)     // text that does not convert to the wanted type
QUORL_EXCEPTION(EInvalidCast, Exception)      // "Invalid class typecast"
QUORL_EXCEPTION(EStreamError, Exception)
QUORL_EXCEPTION(EReadError, EStreamError)
QUORL_EXCEPTION(EWriteError, EStreamError)
QUORL_EXCEPTION(EArgumentException, Exception)
QUORL_EXCEPTION(EArgumentOutOfRangeException, EArgumentException)
QUORL_EXCEPTION(ENotSupportedException, Exception)
QUORL_EXCEPTION(EOSError, Exception)  // an operating-system call that failed
QUORL_EXCEPTION(EClipboardException, Exception)
QUORL_EXCEPTION(EDatabaseError, Exception)

#undef QUORL_EXCEPTION

// What a failed file-system call was doing. With the path and the system's error number it is all a
// message box needs: the Dutch text is built from them where it is shown (platform/error_text.h).
enum class TFileAction {
    faNone,
    faCreate,
    faCreateFolder,
    faOpen,
    faRead,
    faWrite,
    faFlush,
    faClose,
    faProtect,
    faReplace,
    faRemove,
    faLock,
    faListen,
};

// A failed file system call. Built from an action, a path and an error number it keeps them, and
// its message (for logs) is the system's English text.
class EInOutError : public Exception {
public:
    explicit EInOutError(const std::string& msg) : Exception(msg) {}
    EInOutError(TFileAction AAction, std::string APath, int ACode);
    TFileAction Action = TFileAction::faNone;
    std::string Path;
    int Code = 0;  // errno; 0 when the error has no system cause
};

#define QUORL_IO_EXCEPTION(Name)        \
    class Name : public EInOutError {   \
    public:                             \
        using EInOutError::EInOutError; \
    };

QUORL_IO_EXCEPTION(EFileNotFoundException)
QUORL_IO_EXCEPTION(EDirectoryNotFoundException)
// A file write that took effect (the rename was done) but whose folder could not be flushed.
QUORL_IO_EXCEPTION(EFolderFlushError)
// A failed file write; its path is the file the write was for.
QUORL_IO_EXCEPTION(EFileWriteError)

#undef QUORL_IO_EXCEPTION

// Always-on check: throws EAssertionFailed with the text when the condition is false.
inline void Check(bool condition, const char* text) {
    if (!condition) throw EAssertionFailed(text);
}

}  // namespace quorl
