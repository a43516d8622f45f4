/*
 * Starts a program with its output and errors on pipes or on files the caller names, and collects
 * what it writes. The constructor forks, arranges the descriptors and executes the program; the
 * reading methods poll the pipes and append to two buffers that later calls go on using. A
 * descriptor or pid of -1 means closed or already waited for, and Wait and the destructor rely on
 * that.
 */
#include "tests/child_program.h"

#include "tests/child_process.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

// The exit status of a child that failed before or at exec, which Wait then returns like any
// other.
constexpr int CannotStart = 125;

// Reads what is there; false at the end.
bool ReadSome(int& fd, std::string& into)
{
    char chunk[4096];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got > 0) {
        into.append(chunk, static_cast<std::size_t>(got));
        return true;
    }
    // A read error is treated as the end too. Setting -1 stops the callers' loops and prevents a
    // second close.
    close(fd);
    fd = -1;
    return false;
}

} // namespace

ChildProgram::ChildProgram(const std::string& program, const std::vector<std::string>& arguments,
                           const ChildOptions& options)
{
    int out[2];
    int err[2];
    // The pipe ends close at exec, while the copies dup2 makes do not carry the flag. The program
    // so holds the pipes only as its standard descriptors, and they end when it lets those go.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    // Everything the child needs is made before the fork: after it, only system calls.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::vector<std::string> lines =
        options.hideSerialLines ? SerialLines() : std::vector<std::string>{};
    pid = fork();
    if (pid == 0) {
        // O_NOCTTY keeps the terminal from becoming the child's controlling terminal.
        const int errorsTerminal =
            options.errorsTo.empty() ? -1 : open(options.errorsTo.c_str(), O_RDWR | O_NOCTTY);
        const int outputFile = options.outputTo.empty() ? -1
                                                        : open(options.outputTo.c_str(),
                                                               O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (dup2(outputFile >= 0 ? outputFile : out[1], STDOUT_FILENO) < 0 ||
            dup2(errorsTerminal >= 0 ? errorsTerminal : err[1], STDERR_FILENO) < 0)
            _exit(CannotStart);
        // Closing comes after the dup2 calls, which would otherwise open descriptor 1 or 2 again.
        for (const int fd : options.closedDescriptors)
            close(fd);
        if (options.hideSerialLines && !HideSerialLines(lines))
            _exit(CannotStart);
        execv(program.c_str(), argv.data());
        _exit(CannotStart);
    }
    // The parent gives up its write ends, or reading would never reach the end.
    close(out[1]);
    close(err[1]);
    outputPipe = out[0];
    errorsPipe = err[0];
    if (pid < 0)
        throw std::runtime_error("no child process");
}

ChildProgram::~ChildProgram()
{
    // After Wait the pid is -1, so no signal goes to a number the system may have given to another
    // process.
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    for (const int fd : {outputPipe, errorsPipe})
        if (fd >= 0)
            close(fd);
}

std::string ChildProgram::FirstLine()
{
    const auto giveUp = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < giveUp && outputPipe >= 0) {
        if (const std::size_t end = output.find('\n'); end != std::string::npos)
            return output.substr(0, end);
        pollfd watched{outputPipe, POLLIN, 0};
        if (poll(&watched, 1, 50) > 0)
            ReadSome(outputPipe, output);
    }
    // With no newline found, find gives npos and substr returns all that was read so far.
    return output.substr(0, output.find('\n'));
}

const std::string& ChildProgram::ErrorsOnceTheyHold(std::string_view text,
                                                    std::chrono::milliseconds wait)
{
    const auto giveUp = Clock::now() + wait;
    while (Clock::now() < giveUp && errorsPipe >= 0 && errors.find(text) == std::string::npos) {
        pollfd watched{errorsPipe, POLLIN, 0};
        if (poll(&watched, 1, 20) > 0)
            ReadSome(errorsPipe, errors);
    }
    return errors;
}

void ChildProgram::Signal(int signal)
{
    kill(pid, signal);
}

bool ChildProgram::Running() const
{
    return pid > 0 && kill(pid, 0) == 0;
}

void ChildProgram::CloseErrors()
{
    // From here on the program's writes to a piped standard error fail with a broken pipe, and
    // Wait no longer reads from it.
    close(errorsPipe);
    errorsPipe = -1;
}

int ChildProgram::Wait()
{
    // Both pipes are drained together, since a program blocked on one full pipe would never close
    // the other.
    while (outputPipe >= 0 || errorsPipe >= 0) {
        pollfd watched[2] = {{outputPipe, POLLIN, 0}, {errorsPipe, POLLIN, 0}};
        // A signal may interrupt poll; the loop simply asks again.
        if (poll(watched, 2, -1) < 0)
            continue;
        // Any event counts, not only POLLIN: a hang-up must reach read for the end to be noticed.
        // A descriptor of -1 is ignored by poll and reports none.
        if (watched[0].revents)
            ReadSome(outputPipe, output);
        if (watched[1].revents)
            ReadSome(errorsPipe, errors);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    // A program ended by SIGKILL, signal 9, gives 128 + 9 = 137, as a shell reports it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Finished RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
                  const ChildOptions& options)
{
    ChildProgram child(program, arguments, options);
    const int status = child.Wait();
    // The texts are copied into the result before the child object is destroyed.
    return {status, child.Output(), child.Errors()};
}
