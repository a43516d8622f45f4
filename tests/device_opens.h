// How often a device is opened, as the kernel tells it: for tests that a name is tried once,
// or never.
#pragma once

#include <string>

class DeviceOpens
{
  public:
    // Counts the opens of the device at `path` from now on; the path's links are followed.
    explicit DeviceOpens(const std::string& path);
    ~DeviceOpens();
    DeviceOpens(const DeviceOpens&) = delete;
    DeviceOpens& operator=(const DeviceOpens&) = delete;

    // The opens so far.
    int Count();

  private:
    int watch = -1;
    int count = 0;
};
