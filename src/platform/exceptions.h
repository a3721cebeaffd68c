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
QUORL_EXCEPTION(EInOutError, Exception)  // a failed file system call
QUORL_EXCEPTION(EFileNotFoundException, EInOutError)
QUORL_EXCEPTION(EDirectoryNotFoundException, EInOutError)
// A file write that took effect (the rename was done) but whose folder could not be flushed.
QUORL_EXCEPTION(EFolderFlushError, EInOutError)
QUORL_EXCEPTION(EArgumentException, Exception)
QUORL_EXCEPTION(EArgumentOutOfRangeException, EArgumentException)
QUORL_EXCEPTION(ENotSupportedException, Exception)
QUORL_EXCEPTION(EOSError, Exception)  // an operating-system call that failed
QUORL_EXCEPTION(EClipboardException, Exception)
QUORL_EXCEPTION(EDatabaseError, Exception)

#undef QUORL_EXCEPTION

// A failed file write that keeps the system's error number, so callers can name the cause.
class EFileWriteError : public EInOutError {
public:
    EFileWriteError(const std::string& msg, int ACode, std::string APath)
        : EInOutError(msg), Code(ACode), Path(std::move(APath)) {}
    int Code;
    std::string Path;
};

// Always-on check: throws EAssertionFailed with the text when the condition is false.
inline void Check(bool condition, const char* text) {
    if (!condition) throw EAssertionFailed(text);
}

}  // namespace quorl
