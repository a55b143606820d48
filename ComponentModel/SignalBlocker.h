#pragma once

#include <QObject>
#include <QPointer>

namespace ComponentModel {

// Silences an object's signals for the blocker's lifetime, then puts back the state it found,
// so blockers nest and an object blocked by someone else stays blocked.
class SignalBlocker
{
public:
    explicit SignalBlocker(QObject* object);
    virtual ~SignalBlocker();

    SignalBlocker(const SignalBlocker&) = delete;
    SignalBlocker& operator=(const SignalBlocker&) = delete;

private:
    QPointer<QObject> object_;
    bool wasBlocked_ = false;
};

} // namespace ComponentModel
