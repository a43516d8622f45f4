// Terminals as people and the system use them: the controlling terminal of a session, as a
// shell's is, and a line the kernel writes its console to.
#pragma once

#include "tests/child_process.h"

#include <string>
#include <sys/types.h>
#include <termios.h>

// Makes the terminal at `path` the controlling terminal of the calling process, in a new
// session of its own. Returns the descriptor, or -1. The caller must not lead a process
// group already, so it is called in a child process.
int TakeAsControllingTerminal(const std::string& path);

// Another program with the terminal at `path` as its controlling terminal, as a shell in it
// has; once it is ended, the terminal is nobody's.
HoldingProcess ShellIn(const std::string& path);

// Whether two sets of terminal settings are the same, field by field.
bool SameSettings(const termios& a, const termios& b);

// Writes a list laid out as /proc/consoles into `consolesFile`, naming the terminal at `path`
// as the kernel names a serial console, and makes it the list the serial layer reads.
void ListAsKernelConsole(const std::string& path, const std::string& consolesFile);
