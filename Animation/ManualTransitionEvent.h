#pragma once

#include <QEvent>

namespace Animation {

// Posted to a state machine (QStateMachine::postEvent) to fire the manual transition with the same
// id out of the current state.
class ManualTransitionEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = static_cast<QEvent::Type>(QEvent::User + 1);

    explicit ManualTransitionEvent(int id);
    ~ManualTransitionEvent() override;

    int id() const { return id_; }

private:
    int id_;
};

} // namespace Animation
