// The serial layer on POSIX: a handle is an open terminal descriptor with the time-outs
// that SetCommTimeouts gave it. The descriptor is non-blocking; every wait is a ppoll()
// bounded by a deadline on the monotonic clock, recomputed after each wake-up.
#include "platform/serial/deadline_posix.h"
#include "platform/serial/last_error_posix.h"
#include "platform/serial/refused_terminals_linux.h"
#include "platform/serial/serial_layer.h"
#include "platform/serial/session_probe_linux.h"
#include "platform/serial/terminal_errors.h"
#include "sysutils/wide_path.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

struct SerialFile {
    int fd;
    COMMTIMEOUTS timeouts;
};

// Descriptors that hold a port's exclusive flag. The flag outlives a descriptor on a
// pseudo-terminal whose other end stays open, and the console leaves its port for the
// system to close at exit, so the flags are lifted when the process ends.
class ExclusiveHolders
{
  public:
    ~ExclusiveHolders()
    {
        for (int fd : descriptors)
            ioctl(fd, TIOCNXCL);
    }
    void Add(int fd) { descriptors.push_back(fd); }
    void Release(int fd)
    {
        ioctl(fd, TIOCNXCL);
        std::erase(descriptors, fd);
    }

  private:
    std::vector<int> descriptors;
};

ExclusiveHolders exclusiveHolders;

SerialFile* FileOf(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return static_cast<SerialFile*>(handle);
}

// Takes the port against every other program. flock holds against every holder that takes
// it, root included; the terminal's exclusive flag keeps out programs that take no lock. A flag
// that is already set is another program's (root opens past it): the port is refused and the
// flag left as it is.
bool TakeExclusively(int fd)
{
    int heldByAnother = 0;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCGEXCL, &heldByAnother) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    if (heldByAnother) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    if (ioctl(fd, TIOCEXCL) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

// Opens the device at `path` only if it is a terminal that may be a line to a source, so that
// a mistyped name can never put protocol bytes into a file or take over someone's terminal.
// A device is judged before it is opened, since opening a virtual console already allocates
// it and opening a serial port raises its modem lines. A pseudo-terminal has neither, so
// whether a session holds it is asked of it once open, which costs far less than reading
// every process. Returns -1 on any failure, with the last error set and nothing left open.
int OpenTerminal(const std::string& path)
{
    struct stat named {
    };
    if (stat(path.c_str(), &named) != 0) {
        SetLastErrorFromErrno();
        return -1;
    }
    if (!S_ISCHR(named.st_mode)) {
        SetLastError(ERROR_BAD_DEVICE);
        return -1;
    }
    const bool pseudoTerminal = IsPseudoTerminal(named.st_rdev);
    const DWORD refusal =
        pseudoTerminal ? DeviceRefusal(named.st_rdev) : TerminalRefusal(named.st_rdev);
    if (refusal != 0) {
        SetLastError(refusal);
        return -1;
    }
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return -1;
    }
    struct stat opened {
    };
    // The device opened must be the one judged, should the name have been moved meanwhile.
    if (fstat(fd, &opened) != 0 || opened.st_rdev != named.st_rdev || !isatty(fd)) {
        SetLastError(ERROR_BAD_DEVICE);
        close(fd);
        return -1;
    }
    if (pseudoTerminal && IsHeldBySession(fd)) {
        SetLastError(ERROR_USER_TERMINAL);
        close(fd);
        return -1;
    }
    if (!TakeExclusively(fd)) {
        close(fd);
        return -1;
    }
    exclusiveHolders.Add(fd);
    return fd;
}

// The one line the port channel asks for: 9600 baud, 8 data bits, no parity, one stop bit,
// binary, no flow control either way, DTR and RTS held off. Only that is translated; any
// other record is refused and leaves the line as it was.
bool IsTheChannelsLine(const DCB& settings)
{
    return settings.BaudRate == 9600 && settings.ByteSize == 8 && settings.Parity == NOPARITY &&
           settings.StopBits == ONESTOPBIT && settings.fBinary && !settings.fParity &&
           !settings.fOutxCtsFlow && !settings.fOutxDsrFlow && !settings.fOutX && !settings.fInX &&
           settings.fDtrControl == DTR_CONTROL_DISABLE &&
           settings.fRtsControl == RTS_CONTROL_DISABLE;
}

// Raw line: every byte value passes unchanged both ways, modem status lines are ignored.
termios RawLine(termios line)
{
    cfmakeraw(&line);
    line.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    line.c_cflag |= CS8 | CREAD | CLOCAL;
    line.c_iflag &= ~(IXON | IXOFF | IXANY);
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    cfsetispeed(&line, B9600);
    cfsetospeed(&line, B9600);
    return line;
}

struct Speed {
    speed_t code;
    DWORD baud;
};

constexpr Speed Speeds[] = {{B1200, 1200},   {B2400, 2400},   {B4800, 4800},   {B9600, 9600},
                            {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}};

DWORD BaudOf(speed_t code)
{
    const auto speed = std::find_if(std::begin(Speeds), std::end(Speeds),
                                    [code](const Speed& s) { return s.code == code; });
    return speed == std::end(Speeds) ? 0 : speed->baud;
}

BYTE ByteSizeOf(tcflag_t flags)
{
    switch (flags & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

// The line record of a terminal's settings, as far as the record can tell them.
DCB LineRecord(const termios& line)
{
    DCB record{};
    record.DCBlength = sizeof(DCB);
    record.BaudRate = BaudOf(cfgetospeed(&line));
    record.fBinary = 1;
    record.fParity = (line.c_iflag & INPCK) != 0;
    record.fOutxCtsFlow = (line.c_cflag & CRTSCTS) != 0;
    record.fOutX = (line.c_iflag & IXON) != 0;
    record.fInX = (line.c_iflag & IXOFF) != 0;
    record.ByteSize = ByteSizeOf(line.c_cflag);
    record.Parity = !(line.c_cflag & PARENB)  ? NOPARITY
                    : (line.c_cflag & PARODD) ? ODDPARITY
                                              : EVENPARITY;
    record.StopBits = (line.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
    return record;
}

// Drops DTR and RTS. A device without modem lines (a pseudo-terminal) refuses the call;
// that is not an error of the port.
void HoldModemLinesOff(int fd)
{
    const int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIC, &lines);
}

// Waits for `events` on fd until `deadline`. Returns the events seen, or 0 once the deadline
// has passed.
short WaitFor(int fd, short events, const Deadline& deadline)
{
    for (;;) {
        const auto now = Clock::now();
        if (deadline.PassedAt(now))
            return 0;
        std::optional<timespec> left = deadline.LeftAt(now);
        pollfd watched{fd, events, 0};
        const int ready = ppoll(&watched, 1, left ? &*left : nullptr, nullptr);
        if (ready > 0)
            return watched.revents;
        if (ready < 0 && errno != EINTR)
            return POLLERR;
    }
}

} // namespace

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, void*,
                   DWORD creationDisposition, DWORD, HANDLE)
{
    const DWORD readWrite = GENERIC_READ | GENERIC_WRITE;
    const std::string path = NarrowPath(fileName);
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Only the open the port channel asks for: reading and writing, the port as it is, and
    // nobody else's while it is held.
    if ((desiredAccess & readWrite) != readWrite || creationDisposition != OPEN_EXISTING ||
        shareMode != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const int fd = OpenTerminal(path);
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    return new SerialFile{fd, COMMTIMEOUTS{}};
}

BOOL CloseHandle(HANDLE handle)
{
    SerialFile* file = FileOf(handle);
    if (file == nullptr)
        return FALSE;
    exclusiveHolders.Release(file->fd);
    close(file->fd);
    delete file;
    return TRUE;
}

DWORD GetFileType(HANDLE handle)
{
    SerialFile* file = FileOf(handle);
    struct stat opened {
    };
    const bool device = file != nullptr && fstat(file->fd, &opened) == 0 && S_ISCHR(opened.st_mode);
    return device ? FILE_TYPE_CHAR : FILE_TYPE_UNKNOWN;
}

BOOL GetConsoleMode(HANDLE, DWORD*)
{
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

DWORD GetFileAttributesW(LPCWSTR fileName)
{
    struct stat named {
    };
    if (stat(NarrowPath(fileName).c_str(), &named) != 0) {
        SetLastErrorFromErrno();
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(named.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    const bool writable = named.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH);
    return S_ISREG(named.st_mode) && !writable ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

BOOL GetCommState(HANDLE handle, DCB* settings)
{
    SerialFile* file = FileOf(handle);
    termios line{};
    if (file == nullptr || tcgetattr(file->fd, &line) != 0)
        return FALSE;
    *settings = LineRecord(line);
    return TRUE;
}

BOOL SetCommState(HANDLE handle, DCB* settings)
{
    SerialFile* file = FileOf(handle);
    termios line{};
    if (file == nullptr || !IsTheChannelsLine(*settings) || tcgetattr(file->fd, &line) != 0)
        return FALSE;
    const termios raw = RawLine(line);
    // TCSANOW: bytes already received stay for the next read.
    if (tcsetattr(file->fd, TCSANOW, &raw) != 0)
        return FALSE;
    HoldModemLinesOff(file->fd);
    return TRUE;
}

BOOL SetCommTimeouts(HANDLE handle, COMMTIMEOUTS* timeouts)
{
    SerialFile* file = FileOf(handle);
    if (file == nullptr)
        return FALSE;
    file->timeouts = *timeouts;
    return TRUE;
}

BOOL PurgeComm(HANDLE handle, DWORD flags)
{
    SerialFile* file = FileOf(handle);
    if (file == nullptr)
        return FALSE;
    if ((flags & PURGE_RXCLEAR) && tcflush(file->fd, TCIFLUSH) != 0)
        return FALSE;
    return TRUE;
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD count, DWORD* written, void*)
{
    *written = 0;
    SerialFile* file = FileOf(handle);
    if (file == nullptr)
        return FALSE;
    const COMMTIMEOUTS& limits = file->timeouts;
    const Deadline deadline = Deadline::ForTransfer(
        Clock::now(), limits.WriteTotalTimeoutMultiplier, limits.WriteTotalTimeoutConstant, count);
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    while (*written < count) {
        const ssize_t sent = write(file->fd, bytes + *written, count - *written);
        if (sent > 0) {
            *written += static_cast<DWORD>(sent);
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EINTR)
            return FALSE;
        const short events = WaitFor(file->fd, POLLOUT, deadline);
        if (events == 0)
            return TRUE; // the write time-out ends it with what went out
        if (events & (POLLERR | POLLHUP | POLLNVAL))
            return FALSE;
    }
    return TRUE;
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD count, DWORD* received, void*)
{
    *received = 0;
    SerialFile* file = FileOf(handle);
    if (file == nullptr)
        return FALSE;
    const COMMTIMEOUTS& limits = file->timeouts;
    const Deadline total = Deadline::ForTransfer(Clock::now(), limits.ReadTotalTimeoutMultiplier,
                                                 limits.ReadTotalTimeoutConstant, count);
    Deadline interval;
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (*received < count) {
        const short events = WaitFor(file->fd, POLLIN, Deadline::Earlier(total, interval));
        if (events == 0)
            return TRUE; // a time-out ends the read with what has arrived
        const ssize_t got = ::read(file->fd, bytes + *received, count - *received);
        if (got > 0) {
            *received += static_cast<DWORD>(got);
            // The interval counts from the first byte, as on the line's own time-outs.
            interval = Deadline::After(Clock::now(), limits.ReadIntervalTimeout);
            continue;
        }
        // End of file or an error (a hang-up, EIO): the device is gone, nothing more comes.
        if (got == 0 || (errno != EAGAIN && errno != EINTR))
            return FALSE;
    }
    return TRUE;
}

DWORD GetTickCount()
{
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
    return static_cast<DWORD>(now.count());
}

HANDLE GetProcessHeap()
{
    static int processHeap;
    return &processHeap;
}

void* HeapAlloc(HANDLE, DWORD flags, std::size_t bytes)
{
    return (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, bytes) : std::malloc(bytes);
}

BOOL HeapFree(HANDLE, DWORD, void* block)
{
    std::free(block);
    return TRUE;
}
