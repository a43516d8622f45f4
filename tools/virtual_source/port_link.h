// A symbolic link to the port at a path the user chose, so that the console can be given
// the same name on every run. Removed when this goes, if it still points at the port.
#pragma once

#include <filesystem>
#include <string>

class PortLink
{
  public:
    // Throws std::runtime_error when anything is at `at` already, a link included (a stale
    // one of an ended source named as such), or its folder is missing, and
    // std::filesystem::filesystem_error when the link cannot be made.
    PortLink(std::filesystem::path at, std::string portName);
    ~PortLink();
    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;

  private:
    std::filesystem::path at;
    std::string portName;
};
