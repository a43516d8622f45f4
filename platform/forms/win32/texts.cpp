// Windows' texts in the forms layer's UTF-8, and the application title, which lower-cases by
// the system's rules.
#include "platform/forms/win32/widgets.h"

#include <vector>

namespace forms_win32
{

std::string TextOf(HWND hwnd)
{
    std::vector<wchar_t> text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1);
    const int length = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
    return NarrowToUtf8(std::wstring_view(text.data(), static_cast<std::size_t>(length)));
}

void SetTextOf(HWND hwnd, std::string_view text)
{
    SetWindowTextW(hwnd, WidenUtf8(text).c_str());
}

} // namespace forms_win32

std::string TitleFromFileName(std::string_view FileName)
{
    std::wstring name = WidenUtf8(FileName.substr(0, FileName.find('.')));
    if (name.empty())
        return {};
    const std::size_t first = IS_HIGH_SURROGATE(name[0]) ? 2 : 1;
    if (name.size() > first)
        CharLowerBuffW(name.data() + first, static_cast<DWORD>(name.size() - first));
    return NarrowToUtf8(name);
}
