// The inside of the forms layer: the rules that both sides follow, written once here, and the
// few calls each side provides for them. Private to platform/forms.
#pragma once

#include "platform/forms/forms.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The way from a control to its side's widget, for the sides' files.
struct WidgetOf {
    static Widget* Of(const TControl* control) { return control->widget; }
};

namespace forms
{

// clRed as the framework has it, 0xRRGGBB: pure red, the same on every system.
constexpr unsigned RedRgb = 0xFF0000;

// A dropped-down list shows this many rows at most, and a scroll bar for the rest.
constexpr int DroppedDownRows = 8;

// The item that the framework's drop-down combo box completes typed text to: the first item
// that the text begins, case aside, when the text grew at its end by typing; nothing when it
// did not (deleting completes nothing). The completed tail is then selected, so that the next
// character typed replaces it.
std::optional<std::size_t> CompletionOf(const std::vector<std::string>& items,
                                        std::string_view text, bool typedAtEnd);

// What a box `width` pixels wide shows of a text while nobody is editing it: the text as it is
// where it fits, else its first characters, an ellipsis and its last characters. The end gets
// the greater share, as the end of a port's name tells devices and servers apart ("/…SB9",
// "r…011" in the console's port list, "/dev/…ttyUSB9" in a wider box); the start keeps at
// least its first character. `widthOf` measures a piece of the text in the box's font.
std::string ElidedInTheMiddle(std::string_view text, int width,
                              const std::function<int(std::string_view)>& widthOf);

// A memo's lines: its text cut at its line breaks. Each added line ends with a line break, as
// the framework's memo does, so an empty last line after the final break is not a line. An
// index out of range is refused with the framework's message.
class MemoLines : public TStrings
{
  public:
    explicit MemoLines(Widget* memo) : memo(memo) {}
    void Add(std::string_view Line) override;
    int Count() const override;
    std::string Strings(int Index) const override;

  private:
    std::vector<std::string> Split() const;
    Widget* memo;
};

// Orders controls by their tab order; controls of the same order keep the order they were
// given in, which is that of their creation.
template <class Control, class OrderOf>
void SortByTabOrder(std::vector<Control>& controls, OrderOf orderOf)
{
    std::stable_sort(
        controls.begin(), controls.end(),
        [&orderOf](const Control& a, const Control& b) { return orderOf(a) < orderOf(b); });
}

// Where a control stands on its form, in the form's pixels.
struct Bounds {
    int left, top, width, height;
};

// The client area of a form that sizes itself to its controls: up to the farthest right and
// bottom edges of the controls that are shown.
struct ClientSize {
    int width, height;
};
ClientSize AutoSizedClient(const std::vector<Bounds>& shownControls);

// --- What each side provides

// Makes the program's stay-on-top windows ordinary; returns what makes them stay on top again.
std::function<void()> MakeTopMostsOrdinary();

// A memo's text, its lines ended by "\n".
std::string MemoText(const Widget* memo);
// Puts text, its lines ended by "\n", at the end of a memo, and shows the end.
void AppendToMemo(Widget* memo, std::string_view text);

// Whether `item` begins with `text`, case aside, by the system's rules of case.
bool BeginsCaseAside(std::string_view item, std::string_view text);

// The text in lower case, by the system's rules of case.
std::string LowerCase(std::string_view text);

// Called as the application instance goes, at the very end of the process, where the side's
// toolkit may be gone already.
void ToolkitGone();

} // namespace forms
