// What the system can tell of a device that refused its user (ERROR_ACCESS_DENIED): facts, which
// the channel's failure carries and words/refusal_reasons.h puts in the operator's words.
#pragma once

#include <optional>
#include <string>

// Who a device belongs to and who may use it.
struct DeviceOwnership {
    std::string owner; // the user's name, or the number where it has none
    std::string group; // the same for the group
    unsigned mode;     // the permission bits: 0660 for rw-rw----
    bool userInGroup;  // whether this program's user is in the device's group
};

struct AccessFacts {
    // Windows refuses a port that another program has open with the same error, which is by
    // far the usual case there.
    bool maybeHeldByAnother = false;
    // The file system the device is on was mounted without devices (nodev).
    bool fileSystemWithoutDevices = false;
    // Where the device's owner, group and mode can be read.
    std::optional<DeviceOwnership> ownership;
};

// `device` is the device path that was opened.
AccessFacts AccessFactsOf(const std::string& device);
