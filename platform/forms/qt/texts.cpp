// Text by Qt's rules of case.
#include "platform/forms/layer.h"
#include "platform/forms/qt/widgets.h"

using namespace forms_qt;

namespace forms
{

bool BeginsCaseAside(std::string_view item, std::string_view text)
{
    return ToQ(item).startsWith(ToQ(text), Qt::CaseInsensitive);
}

std::string LowerCase(std::string_view text)
{
    return ToQ(text).toLower().toStdString();
}

} // namespace forms
