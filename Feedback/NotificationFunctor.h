#pragma once

#include "ComponentModel/ReceiverGuard.h"
#include "appnotification/notification.hpp"

namespace Feedback {

// The notification feed's callback: posts a loaded feed to the receiver, if it still exists;
// a failed load posts nothing.
class NotificationFunctor
{
public:
    explicit NotificationFunctor(ComponentModel::ReceiverGuardPtr guard);

    void operator()(bool success, larkspire::appnotification::notification_ptr notification) const;

private:
    ComponentModel::ReceiverGuardPtr guard_;
};

} // namespace Feedback
