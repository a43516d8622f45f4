/*
 * Plays the test device on a pseudo-terminal: the constructor opens the master end and keeps the
 * other end's path for the console, and the remaining methods work on that one descriptor. Receive
 * and the answering threads are built on the Send and ReadWithin given here. HangUp closes the
 * descriptor, and the destructor goes through it too.
 */
#include "tests/pseudo_terminal.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

bool UnderWine()
{
    return false;
}

PseudoTerminal::PseudoTerminal()
{
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    portName = ptsname(master);
}

PseudoTerminal::~PseudoTerminal()
{
    HangUp();
}

void PseudoTerminal::Send(const Bytes& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = write(master, bytes.data() + sent, bytes.size() - sent);
        if (n < 0 && errno == EINTR)
            continue;
        ASSERT_GT(n, 0) << "the device could not write";
        // A write may take only part of the bytes; the next one resumes after them.
        sent += static_cast<std::size_t>(n);
    }
}

Bytes PseudoTerminal::ReadWithin(std::size_t most, std::chrono::milliseconds wait)
{
    pollfd watched{master, POLLIN, 0};
    // A hang-up can wake poll with nothing to read, which counts as no bytes.
    if (poll(&watched, 1, static_cast<int>(wait.count())) <= 0 || !(watched.revents & POLLIN))
        return {};
    Bytes chunk(most);
    const ssize_t n = read(master, chunk.data(), most);
    chunk.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return chunk;
}

bool PseudoTerminal::Writable(std::chrono::milliseconds wait)
{
    pollfd watched{master, POLLOUT, 0};
    return poll(&watched, 1, static_cast<int>(wait.count())) > 0 && (watched.revents & POLLOUT);
}

int PseudoTerminal::Pending() const
{
    int count = 0;
    ioctl(master, FIONREAD, &count);
    return count;
}

termios PseudoTerminal::Settings() const
{
    termios line{};
    tcgetattr(master, &line);
    return line;
}

void PseudoTerminal::HangUp()
{
    if (master >= 0)
        close(master);
    // Makes a second HangUp, such as the destructor's after a test's own, do nothing.
    master = -1;
}
