/*
 * Turns a successful load of the notification feed into a NotificationEvent posted through the
 * receiver guard.
 */
#include "Feedback/NotificationFunctor.h"

#include "Feedback/NotificationEvent.h"

#include <utility>

namespace Feedback {

NotificationFunctor::NotificationFunctor(ComponentModel::ReceiverGuardPtr guard)
    : guard_(std::move(guard))
{
}

void NotificationFunctor::operator()(
    bool success, larkspire::appnotification::notification_ptr notification) const
{
    // A failed load or a null feed posts nothing, so onLoaded receives only loaded feeds by this
    // path.
    if (success && notification && guard_)
        guard_->post(new NotificationEvent(std::move(notification)));
}

} // namespace Feedback
