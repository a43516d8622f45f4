// What a form does the same on every system: its end, its OnCreate, and the size it takes
// when it sizes itself to its controls.
#include "platform/forms/layer.h"

TForm::~TForm()
{
    // Controls go first, each with its window, while the window they sit in is whole.
    DestroyComponents();
    Application->ForgetForm(this);
}

void TForm::AfterConstruction()
{
    Application->CallHandler(OnCreate, this);
}

namespace forms
{

ClientSize AutoSizedClient(const std::vector<Bounds>& shownControls)
{
    ClientSize size{0, 0};
    for (const Bounds& control : shownControls) {
        size.width = std::max(size.width, control.left + control.width);
        size.height = std::max(size.height, control.top + control.height);
    }
    return size;
}

} // namespace forms
