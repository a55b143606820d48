/*
 * The posted event takes the feed pointer by move and keeps the feed alive until Qt deletes the
 * event after delivery.
 */
#include "Feedback/NotificationEvent.h"

#include <utility>

namespace Feedback {

NotificationEvent::NotificationEvent(larkspire::appnotification::notification_ptr notification)
    : QEvent(EventType), notification_(std::move(notification))
{
}

NotificationEvent::~NotificationEvent() = default;

} // namespace Feedback
