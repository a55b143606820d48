/*
 * Declares the event that carries a loaded notification feed to Notification::event on the GUI
 * thread.
 */
#pragma once

#include "appnotification/notification.hpp"

#include <QEvent>

namespace Feedback {

// A loaded notification feed, posted from the feed thread.
class NotificationEvent : public QEvent
{
public:
    // User + 4 must differ from AdvertisementEvent's User + 5. Notification::event matches on this
    // value.
    static constexpr QEvent::Type EventType = static_cast<QEvent::Type>(QEvent::User + 4);

    explicit NotificationEvent(larkspire::appnotification::notification_ptr notification);
    ~NotificationEvent() override;

    const larkspire::appnotification::notification_ptr& notification() const
    {
        return notification_;
    }

private:
    larkspire::appnotification::notification_ptr notification_;
};

} // namespace Feedback
