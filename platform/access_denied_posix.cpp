// On Linux a serial port belongs to the group dialout; a user outside it is refused. A port
// another program holds is told apart (a sharing violation).
#include "platform/access_denied.h"

std::string_view AccessDeniedReason()
{
    return "нет прав на порт: добавьте пользователя в группу dialout и войдите в систему заново";
}
