// The application instance: its making, its main form, and the nesting of the stay-on-top
// windows' steps back. The same on every system.
#include "platform/forms/layer.h"

namespace
{

TApplication& Instance()
{
    static TApplication application;
    return application;
}

} // namespace

TApplication* Application = &Instance();

struct TApplication::State {
    int topMostLevel = 0;
    std::function<void()> restoreTopMosts;
};

TApplication::TApplication() : TComponent(nullptr), state(std::make_unique<State>()) {}

TApplication::~TApplication()
{
    // Forms are left only when the program did not end through Run.
    forms::ToolkitGone();
    DestroyComponents();
}

TForm* TApplication::MainForm() const
{
    return mainForm;
}

void TApplication::AdoptForm(TForm* form)
{
    if (!mainForm)
        mainForm = form;
}

void TApplication::ForgetForm(TForm* form)
{
    if (mainForm == form)
        mainForm = nullptr;
}

// Boxes may come up while a box is up: only the outermost call steps the windows back, and
// only its matching call brings them forward again.
void TApplication::NormalizeTopMosts()
{
    if (state->topMostLevel++ > 0)
        return;
    state->restoreTopMosts = forms::MakeTopMostsOrdinary();
}

void TApplication::RestoreTopMosts()
{
    if (state->topMostLevel == 0 || --state->topMostLevel > 0)
        return;
    if (state->restoreTopMosts)
        state->restoreTopMosts();
    state->restoreTopMosts = nullptr;
}
