// A test's trial in a process of its own, with the rights of another user or none, so that
// what it changes of the process (its user, its capabilities, its mounts) ends with it.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// Runs `trial` in a child process and returns the text it returns. A child that ends any
// other way gives "child ended with status N".
std::string RunInChild(const std::function<std::string()>& trial);

// Another program, in a process of its own, that runs `take` and then holds what it took
// until it is ended. Nothing of this process stays open in it, as in a program started on
// its own.
class HoldingProcess
{
  public:
    explicit HoldingProcess(const std::function<bool()>& take);
    ~HoldingProcess();
    HoldingProcess(const HoldingProcess&) = delete;
    HoldingProcess& operator=(const HoldingProcess&) = delete;

    // Whether `take` succeeded, until the process is ended.
    bool Holding() const { return holding; }
    // Ends it as a crash does: nothing it holds is let go by the program itself.
    void End();

  private:
    pid_t child = -1;
    bool holding = false;
};

// The unprivileged user and group that tests drop to.
constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

// Becomes that user, in that group and the supplementary groups given; false if the system
// refuses (the caller is not root).
bool BecomeUser(uid_t user, gid_t group, const std::vector<gid_t>& groups = {});

// Keeps the user but gives up every capability, as root without privileges is.
bool DropCapabilities();

// This machine's serial lines, /dev/ttyS*, one of which may be its own console: programs that
// tests and benches start never see them.
std::vector<std::string> SerialLines();

// For the calling process, a child about to start a program: a mount namespace of its own in
// which each of the lines is /dev/null and, where given, `comOne` stands at /dev/ttyS0. Only
// system calls, so that it may run between fork and exec. False where that cannot be made
// (it takes root); nothing may be started then.
bool HideSerialLines(const std::vector<std::string>& lines, const char* comOne = nullptr);
