// What a port that the system refuses for want of access (ERROR_ACCESS_DENIED) means on this
// system, in the operator's words, with what to do about it where something would help.
#pragma once

#include <string>

// `device` is the device path that was opened.
std::string AccessDeniedReason(const std::string& device);
