/*
 * Runs a program as a child with its output on a pipe, cuts that output into lines and sees to the
 * child's end. Running and Stop share the exit status: once it is set the child has been reaped,
 * and its pid is neither signalled nor waited for again.
 */
#include "tests/server_process.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Long enough for a server to close its connections and files on SIGTERM.
constexpr auto StopGrace = 3s;

// The child's status when its set-up or execv fails. The constructor has no view of that; it shows
// in Running and Stop.
constexpr int CannotStart = 125;

int ExitStatus(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

ServerProcess::ServerProcess(const std::vector<std::string>& command, const std::string& errorsTo)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    // Everything the child needs is made before the fork: after it, only system calls.
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
        // The copy that dup2 makes stays open across execv, while both original ends close there.
        if (dup2(ends[1], STDOUT_FILENO) < 0)
            _exit(CannotStart);
        if (!errorsTo.empty()) {
            const int errors = open(errorsTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (errors < 0 || dup2(errors, STDERR_FILENO) < 0)
                _exit(CannotStart);
        }
        execv(argv[0], argv.data());
        _exit(CannotStart);
    }
    // While the parent held this end too, reading would not find the end of the output when the
    // child closes its own.
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        throw std::runtime_error("no child process for " + command[0]);
    }
    output = ends[0];
}

ServerProcess::~ServerProcess()
{
    Stop();
    close(output);
}

std::optional<std::string> ServerProcess::ReadLine(std::chrono::milliseconds wait)
{
    const auto giveUp = Clock::now() + wait;
    for (;;) {
        if (const std::size_t end = pending.find('\n'); end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        // Rounded up, so that a last fraction of a millisecond is still waited for rather than cut
        // to zero.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - Clock::now());
        pollfd watched{output, POLLIN, 0};
        if (left.count() <= 0 || poll(&watched, 1, static_cast<int>(left.count())) <= 0)
            return std::nullopt;
        char chunk[256];
        const ssize_t got = read(output, chunk, sizeof chunk);
        // At the end of the output, text without a newline stays in pending and is not handed out.
        if (got <= 0)
            return std::nullopt;
        pending.append(chunk, static_cast<std::size_t>(got));
    }
}

bool ServerProcess::Running()
{
    int status = 0;
    if (!exitStatus && waitpid(pid, &status, WNOHANG) == pid)
        exitStatus = ExitStatus(status);
    return !exitStatus;
}

int ServerProcess::Stop()
{
    if (Running()) {
        kill(pid, SIGTERM);
        const auto giveUp = Clock::now() + StopGrace;
        while (Running() && Clock::now() < giveUp)
            std::this_thread::sleep_for(5ms);
    }
    if (Running()) {
        kill(pid, SIGKILL);
        int status = 0;
        // SIGKILL cannot be caught or ignored, so this wait needs no time limit.
        waitpid(pid, &status, 0);
        exitStatus = ExitStatus(status);
    }
    return *exitStatus;
}
