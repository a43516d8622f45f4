/*
 * Gives the same answer for every device, without querying the system.
 */
#include "platform/serial/device_access.h"

AccessFacts AccessFactsOf(const std::string&)
{
    return {true, false, std::nullopt};
}
