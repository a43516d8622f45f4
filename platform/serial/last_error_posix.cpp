/*
 * Keeps one error code per thread and translates between errno and Windows codes through a single
 * table, searched from the front in both directions. An error enters as errno, is stored as a
 * code, and becomes errno again when FormatMessageW looks up its text.
 */
#include "platform/serial/last_error_posix.h"

#include "sysutils/wide_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace
{

thread_local DWORD lastError;

struct ErrorPair {
    int errnoValue;
    DWORD code;
};

// The first pair for an errno value gives its code; the first for a code, its text.
constexpr ErrorPair ErrorPairs[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENXIO, ERROR_FILE_NOT_FOUND},
    {ENODEV, ERROR_FILE_NOT_FOUND},
    {EIO, ERROR_FILE_NOT_FOUND}, // the open of a serial port without hardware behind it
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_ACCESS_DENIED},
    {EBUSY, ERROR_SHARING_VIOLATION},
    {EWOULDBLOCK, ERROR_SHARING_VIOLATION}, // a lock that another program holds
    {EINVAL, ERROR_INVALID_PARAMETER},
    {EINVAL, ERROR_INVALID_NAME},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ENOTTY, ERROR_BAD_DEVICE},
    {EISDIR, ERROR_BAD_DEVICE},
};

int ErrnoOf(DWORD code)
{
    // An errno without a pair travels inside its code: EPIPE, 32 on Linux, is stored as 0x20000020
    // and comes back here as 32.
    if (code & APPLICATION_ERROR_BIT)
        return static_cast<int>(code & ~APPLICATION_ERROR_BIT);
    const auto pair = std::find_if(std::begin(ErrorPairs), std::end(ErrorPairs),
                                   [code](const ErrorPair& p) { return p.code == code; });
    return pair == std::end(ErrorPairs) ? 0 : pair->errnoValue;
}

} // namespace

void SetLastError(DWORD code)
{
    lastError = code;
}

// Call it straight after the failure, before another call can change errno.
void SetLastErrorFromErrno()
{
    const int error = errno;
    const auto pair = std::find_if(std::begin(ErrorPairs), std::end(ErrorPairs),
                                   [error](const ErrorPair& p) { return p.errnoValue == error; });
    lastError = pair == std::end(ErrorPairs) ? APPLICATION_ERROR_BIT | static_cast<DWORD>(error)
                                             : pair->code;
}

DWORD GetLastError()
{
    return lastError;
}

DWORD FormatMessageW(DWORD flags, const void*, DWORD messageId, DWORD, wchar_t* buffer, DWORD size,
                     void*)
{
    const int error = ErrnoOf(messageId);
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || error == 0 || size == 0)
        return 0;
    char text[256];
    // The returned pointer is used, not `text`: the GNU strerror_r may return a fixed string and
    // leave the buffer untouched.
    const std::wstring wide = WidenUtf8(strerror_r(error, text, sizeof text));
    // One place stays free for the terminator. The check for a zero size above keeps this unsigned
    // subtraction from wrapping.
    const DWORD length = std::min<DWORD>(static_cast<DWORD>(wide.size()), size - 1);
    std::copy_n(wide.begin(), length, buffer);
    buffer[length] = L'\0';
    return length;
}
