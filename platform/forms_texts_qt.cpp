// The texts the forms layer derives: the exception display and the application title.
#include "platform/forms_widgets_qt.h"

#include <string>

using namespace forms_qt;

std::string ExceptionDisplayText(std::string_view Message)
{
    std::string text(Message);
    // In UTF-8 every byte of a non-ASCII character is above 0x7F, so the last byte decides.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

std::string TitleFromFileName(std::string_view FileName)
{
    const QString name = ToQ(FileName.substr(0, FileName.find('.')));
    if (name.isEmpty())
        return {};
    const qsizetype first = name.at(0).isHighSurrogate() ? 2 : 1;
    return (name.left(first) + name.mid(first).toLower()).toStdString();
}
