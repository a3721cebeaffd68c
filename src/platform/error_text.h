// What a message box says about a failed operation: one table from a system error number to its
// cause in Dutch, and the Dutch text of an error ("Kan <pad> niet <doen>: <oorzaak>"). Errors from
// this layer keep their action, path and error number (EInOutError); their own messages stay the
// system's English texts, for logs.
#pragma once

#include <exception>
#include <string>

#include "platform/exceptions.h"

namespace quorl::platform {

// The cause of a failed system call in words a user understands (Dutch): no space left, a read-only
// file system or folder, a device error, a file in use, ...; for any other number a general wording
// with the number.
std::string ErrorCause(int ACode);

// "Kan <pad> niet <actie>: <oorzaak>" for a failed call with an action, path and error number. A
// refused open or read is said as missing read rights, not write rights.
std::string DescribeFileError(TFileAction AAction, const std::string& APath, int ACode);

// The Dutch text of an error for a message box: DescribeFileError for a failed system call, the
// private temporary folder's own text when it cannot be used, "Quorl heeft deze vault al geopend:
// <pad>" for a vault another process has open, else the error's own message (the program's other
// errors carry their text already).
std::string DescribeError(const std::exception& AError);
std::string DescribeError(std::exception_ptr AError);

// "<file>: <cause>" for a failed write, else DescribeError.
std::string DescribeWriteError(std::exception_ptr AError);

}  // namespace quorl::platform
