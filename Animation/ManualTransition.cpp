#include "Animation/ManualTransition.h"

#include "Animation/ManualTransitionEvent.h"

namespace Animation {

ManualTransition::ManualTransition(int id) : id_(id) {}

bool ManualTransition::eventTest(QEvent* event)
{
    if (event == nullptr || event->type() != ManualTransitionEvent::EventType)
        return false;
    // Other events of the program share this type number: check the class before reading an id.
    const auto* manual = dynamic_cast<const ManualTransitionEvent*>(event);
    return manual != nullptr && manual->id() == id_;
}

void ManualTransition::onTransition(QEvent*) {}

} // namespace Animation
