// The source's end of a new pseudo-terminal. It also holds a descriptor of the console's end,
// never read, so that the source's end sees no hang-up while no console has the port open.
// Neither end's settings are touched: the two ends share one set, and the console makes the
// line raw itself.
#pragma once

#include <string>

class SourceTerminal
{
  public:
    // Throws std::system_error when no pseudo-terminal can be had.
    SourceTerminal();
    ~SourceTerminal();
    SourceTerminal(const SourceTerminal&) = delete;
    SourceTerminal& operator=(const SourceTerminal&) = delete;

    // The device path the console opens.
    const std::string& PortName() const { return portName; }
    // Non-blocking.
    int Descriptor() const { return master; }

    // Opens the console's end again after a hang-up struck the descriptor held on it.
    void ReopenConsoleEnd();

    // Clears the console's end's exclusive flag where nobody holds the port any more. A console
    // killed while it held the port leaves the flag set: the descriptor this end keeps stops the
    // kernel from dropping it at the last close, as it does for a serial device. Returns whether
    // the port's lock was found held, which a console killed a moment ago may still seem to do.
    bool ReleaseAbandonedPort();

  private:
    int master = -1;
    int consoleEnd = -1;
    std::string portName;
};
