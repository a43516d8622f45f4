// The test device under Wine: a pair of COM ports that scripts/wine-run joins, COM5 with
// COM6 and COM7 with COM8. The console opens the first of a pair; the test speaks through
// the second, at the console's own line settings.
#include "tests/pseudo_terminal.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <windows.h>

namespace
{

constexpr int FirstJoinedPort = 5;
constexpr int JoinedPairs = 2;
int pairsTaken;

constexpr DWORD QuietMs = 50;

// Reads and drops what comes until the line has been quiet a while: an earlier test may
// have left bytes on their way through the join, which a purge alone does not catch.
void Drain(HANDLE port)
{
    COMMTIMEOUTS quiet{MAXDWORD, MAXDWORD, QuietMs, 0, 0};
    SetCommTimeouts(port, &quiet);
    std::uint8_t chunk[4096];
    DWORD read = 0;
    while (ReadFile(port, chunk, sizeof chunk, &read, nullptr) && read > 0) {
    }
}

HANDLE OpenPort(int number)
{
    const std::wstring name = L"\\\\.\\COM" + std::to_wstring(number);
    const HANDLE port = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE)
        throw std::runtime_error("COM" + std::to_string(number) + " is not joined");
    DCB line{};
    line.DCBlength = sizeof line;
    line.BaudRate = 9600;
    line.fBinary = 1;
    line.ByteSize = 8;
    SetCommState(port, &line);
    PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
    Drain(port);
    return port;
}

} // namespace

bool UnderWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

PseudoTerminal::PseudoTerminal()
{
    if (pairsTaken == JoinedPairs)
        throw std::runtime_error("no joined pair of ports is left");
    const int console = FirstJoinedPort + 2 * pairsTaken++;
    portName = "COM" + std::to_string(console);
    CloseHandle(OpenPort(console));
    deviceEnd = OpenPort(console + 1);
}

PseudoTerminal::~PseudoTerminal()
{
    CloseHandle(deviceEnd);
    --pairsTaken;
}

void PseudoTerminal::Send(const Bytes& bytes)
{
    COMMTIMEOUTS blocking{};
    SetCommTimeouts(deviceEnd, &blocking);
    DWORD written = 0;
    ASSERT_TRUE(
        WriteFile(deviceEnd, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size())
        << "the device could not write";
}

Bytes PseudoTerminal::ReadWithin(std::size_t most, std::chrono::milliseconds wait)
{
    // Returns what has come, or waits up to `wait` for the first byte.
    COMMTIMEOUTS firstByte{MAXDWORD, MAXDWORD, static_cast<DWORD>(wait.count()), 0, 0};
    SetCommTimeouts(deviceEnd, &firstByte);
    Bytes chunk(most);
    DWORD read = 0;
    if (!ReadFile(deviceEnd, chunk.data(), static_cast<DWORD>(most), &read, nullptr))
        read = 0;
    chunk.resize(read);
    return chunk;
}

int PseudoTerminal::Pending() const
{
    DWORD errors = 0;
    COMSTAT status{};
    ClearCommError(deviceEnd, &errors, &status);
    return static_cast<int>(status.cbInQue);
}
