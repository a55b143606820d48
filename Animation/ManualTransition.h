#pragma once

#include <QAbstractTransition>

namespace Animation {

// A transition that code fires by posting a ManualTransitionEvent with this transition's id to the
// machine. It has no source state of its own: add it to one with QState::addTransition.
class ManualTransition : public QAbstractTransition
{
public:
    explicit ManualTransition(int id);

    int id() const { return id_; }

protected:
    bool eventTest(QEvent* event) override;
    void onTransition(QEvent* event) override;

private:
    int id_;
};

} // namespace Animation
