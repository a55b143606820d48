#include "ComponentModel/ReceiverGuard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutexLocker>

namespace ComponentModel {

ReceiverGuard::ReceiverGuard(QObject* receiver) : receiver_(receiver) {}

bool ReceiverGuard::post(QEvent* event)
{
    std::unique_ptr<QEvent> owned(event);
    QMutexLocker lock(&mutex_);
    if (!receiver_ || !owned)
        return false;
    QCoreApplication::postEvent(receiver_, owned.release());
    return true;
}

void ReceiverGuard::clear()
{
    QMutexLocker lock(&mutex_);
    receiver_ = nullptr;
}

bool ReceiverGuard::isAlive() const
{
    QMutexLocker lock(&mutex_);
    return receiver_ != nullptr;
}

} // namespace ComponentModel
