/*
 * Lets any thread post events to a receiver that may be destroyed. post and clear share one mutex,
 * so a post sees either the live receiver or null.
 */
#include "ComponentModel/ReceiverGuard.h"

#include <QCoreApplication>
#include <QEvent>

namespace ComponentModel {

ReceiverGuard::ReceiverGuard(QObject* receiver) : receiver_(receiver) {}

bool ReceiverGuard::post(QEvent* event)
{
    // Owned from the start, so the event is deleted on every path that does not hand it to Qt.
    std::unique_ptr<QEvent> owned(event);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!receiver_ || !owned)
        return false;
    QCoreApplication::postEvent(receiver_, owned.release());
    return true;
}

void ReceiverGuard::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    receiver_ = nullptr;
}

bool ReceiverGuard::isAlive() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return receiver_ != nullptr;
}

} // namespace ComponentModel
