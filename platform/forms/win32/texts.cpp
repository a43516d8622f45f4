// Windows' texts in the forms layer's UTF-8, and text by the system's rules of case.
#include "platform/forms/layer.h"
#include "platform/forms/win32/widgets.h"

#include <vector>

namespace forms_win32
{

std::string TextOf(HWND hwnd)
{
    // The extra unit holds the terminating null, so an empty caption still gets a buffer of one.
    std::vector<wchar_t> text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1);
    const int length = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
    // Only the units really copied are narrowed, without the null, since the length reported
    // beforehand may be larger.
    return NarrowToUtf8(std::wstring_view(text.data(), static_cast<std::size_t>(length)));
}

void SetTextOf(HWND hwnd, std::string_view text)
{
    SetWindowTextW(hwnd, WidenUtf8(text).c_str());
}

} // namespace forms_win32

namespace forms
{

bool BeginsCaseAside(std::string_view item, std::string_view text)
{
    const std::wstring wideItem = WidenUtf8(item);
    const std::wstring wideText = WidenUtf8(text);
    // The size test keeps the comparison of wideText.size() units inside the item: "com" against
    // "COM1" passes 4 >= 3, then compares "COM" with "com" ignoring case.
    return wideItem.size() >= wideText.size() &&
           CompareStringOrdinal(wideItem.c_str(), static_cast<int>(wideText.size()),
                                wideText.c_str(), static_cast<int>(wideText.size()),
                                TRUE) == CSTR_EQUAL;
}

std::string LowerCase(std::string_view text)
{
    std::wstring wide = WidenUtf8(text);
    CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return NarrowToUtf8(wide);
}

} // namespace forms
