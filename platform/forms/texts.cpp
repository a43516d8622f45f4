// The text of the exception display: the same on every platform.
#include "platform/forms/forms.h"

#include <string>

std::string ExceptionDisplayText(std::string_view Message)
{
    std::string text(Message);
    // In UTF-8 every byte of a non-ASCII character is above 0x7F, so the last byte decides.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}
