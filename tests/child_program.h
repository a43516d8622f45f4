// A built program run as a child, as a user runs it from a shell: its standard output and
// error on pipes, or its standard error on a terminal that the test holds, some of its
// standard descriptors closed where asked, and this machine's serial lines hidden from it
// where asked.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

struct ChildOptions {
    std::vector<int> closedDescriptors{};
    // A terminal for standard error, such as a PseudoTerminal's port; empty: a pipe.
    std::string errorsTo{};
    // In a mount namespace of its own in which every /dev/ttyS* is /dev/null (root only).
    bool hideSerialLines = false;
    // A file for standard output, made or emptied, as a shell's '>' gives; empty: a pipe.
    std::string outputTo{};
};

class ChildProgram
{
  public:
    ChildProgram(const std::string& program, const std::vector<std::string>& arguments,
                 const ChildOptions& options = {});
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // The first line on standard output, waiting at most a second for it.
    std::string FirstLine();
    // Reads standard error until it holds `text`, waiting at most `wait`; what it holds then.
    const std::string& ErrorsOnceTheyHold(std::string_view text, std::chrono::milliseconds wait);
    void Signal(int signal);
    bool Running() const;
    // Stops reading standard error, as a log piped into head does once it has its lines.
    void CloseErrors();
    // Reads standard output and error to their ends, then waits for the program: its exit
    // status, 128 and the signal's number when a signal ended it.
    int Wait();
    const std::string& Output() const { return output; }
    const std::string& Errors() const { return errors; }

  private:
    pid_t pid = -1;
    int outputPipe = -1;
    int errorsPipe = -1;
    std::string output;
    std::string errors;
};

struct Finished {
    int status;
    std::string output;
    std::string errors;
};

// Runs the program to its end.
Finished RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
                  const ChildOptions& options = {});
