// The message box values that forms.h names itself are the system's. They are taken before
// <windows.h> makes macros of the same names.
#include "platform/forms/forms.h"

namespace
{

constexpr int FormsOk = MB_OK;
constexpr int FormsIconStop = MB_ICONSTOP;
constexpr int FormsOkAnswer = IDOK;

} // namespace

#include <windows.h>

static_assert(FormsOk == MB_OK && FormsIconStop == MB_ICONSTOP && FormsOkAnswer == IDOK,
              "the forms layer's message box values are not the system's");
