// The application title, which lower-cases by Qt's rules.
#include "platform/forms/qt/widgets.h"

#include <string>

using namespace forms_qt;

std::string TitleFromFileName(std::string_view FileName)
{
    const QString name = ToQ(FileName.substr(0, FileName.find('.')));
    if (name.isEmpty())
        return {};
    const qsizetype first = name.at(0).isHighSurrogate() ? 2 : 1;
    return (name.left(first) + name.mid(first).toLower()).toStdString();
}
