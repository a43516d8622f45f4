// TComponent, the owner of components: the same on every platform.
#include "platform/forms/forms.h"

TComponent::TComponent(TComponent* Owner) : owner(Owner)
{
    if (owner)
        owner->owned.push_back(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
    if (owner)
        std::erase(owner->owned, this);
}

void TComponent::DestroyComponents()
{
    while (!owned.empty()) {
        TComponent* last = owned.back();
        owned.pop_back();
        last->owner = nullptr;
        delete last;
    }
}
