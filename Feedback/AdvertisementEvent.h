/*
 * Declares the event that carries the advertisement feed's outcome, a state plus a possibly null
 * provider, from the feed thread to Advertisement::event on the GUI thread.
 */
#pragma once

#include "advertisement/provider.hpp"

#include <QEvent>

namespace Feedback {

// The outcome of the advertisement feed's download, posted from the feed thread.
class AdvertisementEvent : public QEvent
{
public:
    // User + 5 must differ from every other custom event type. NotificationEvent uses User + 4.
    static constexpr QEvent::Type EventType = static_cast<QEvent::Type>(QEvent::User + 5);

    AdvertisementEvent(larkspire::advertisement::provider::State state,
                       larkspire::advertisement::provider_ptr provider);
    ~AdvertisementEvent() override;

    larkspire::advertisement::provider::State state() const { return state_; }
    const larkspire::advertisement::provider_ptr& provider() const { return provider_; }

private:
    larkspire::advertisement::provider::State state_;
    larkspire::advertisement::provider_ptr provider_;
};

} // namespace Feedback
