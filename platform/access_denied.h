// What a port that the system refuses (ERROR_ACCESS_DENIED) most likely means on this
// system, in the operator's words, with what to do about it.
#pragma once

#include <string_view>

std::string_view AccessDeniedReason();
