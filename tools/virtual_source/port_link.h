// A symbolic link to the port at a path the user chose, so that the console can be given
// the same name on every run. Removed when this goes, if it still points at the port.
#pragma once

#include <filesystem>
#include <string>

class PortLink
{
  public:
    // Judges the path, before the port is made: a new pseudo-terminal may take the number that
    // a stale link points to, and the link would then look like a live one. Throws
    // std::runtime_error when anything is at `at` already, a link included (a stale one of an
    // ended source named as such), or its folder is missing.
    explicit PortLink(std::filesystem::path at);
    ~PortLink();
    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;

    // Makes the link to the port. Throws std::filesystem::filesystem_error when it cannot be
    // made, something having taken the path meanwhile among them.
    void PointAt(std::string portName);

  private:
    std::filesystem::path at;
    std::string portName; // empty until the link is made
};
