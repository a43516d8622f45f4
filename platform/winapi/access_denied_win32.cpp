// Windows refuses a COM port that another program has open with ERROR_ACCESS_DENIED, which
// is by far the usual case; a port closed to the user by its rights is rare.
#include "platform/winapi/access_denied.h"

std::string AccessDeniedReason(const std::string&)
{
    return "порт занят другой программой или закрыт для этого пользователя";
}
