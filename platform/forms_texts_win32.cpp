// Text between the forms layer's UTF-8 and Windows' UTF-16, and the application title,
// which lower-cases by the system's rules.
#include "platform/forms_widgets_win32.h"
#include "platform/wide_text.h"

#include <vector>

namespace forms_win32
{

std::wstring ToWide(std::string_view text)
{
    return WidenUtf8(text);
}

std::string FromWide(std::wstring_view text)
{
    return NarrowToUtf8(text);
}

std::string TextOf(HWND hwnd)
{
    // GetWindowTextLengthW leaves out the terminating null, but GetWindowTextW writes it within
    // the size it is given, so the buffer has one element more. A window without text gives a
    // buffer of 1 and a length of 0, hence an empty string.
    std::vector<wchar_t> text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1);
    const int length = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
    return FromWide(std::wstring_view(text.data(), static_cast<std::size_t>(length)));
}

void SetTextOf(HWND hwnd, std::string_view text)
{
    SetWindowTextW(hwnd, ToWide(text).c_str());
}

} // namespace forms_win32

std::string TitleFromFileName(std::string_view FileName)
{
    // Without a dot, find gives npos and the whole name stays: "ABC.EXE" and "ABC" both end as
    // "Abc".
    std::wstring name = forms_win32::ToWide(FileName.substr(0, FileName.find('.')));
    if (name.empty())
        return {};
    // A surrogate pair is one character in two units; both stay as they are.
    const std::size_t first = IS_HIGH_SURROGATE(name[0]) ? 2 : 1;
    if (name.size() > first)
        CharLowerBuffW(name.data() + first, static_cast<DWORD>(name.size() - first));
    return forms_win32::FromWide(name);
}
