/*
 * The posted event owns the state and a moved-in provider pointer, so the provider lives until Qt
 * deletes the event after delivery.
 */
#include "Feedback/AdvertisementEvent.h"

#include <utility>

namespace Feedback {

AdvertisementEvent::AdvertisementEvent(larkspire::advertisement::provider::State state,
                                       larkspire::advertisement::provider_ptr provider)
    : QEvent(EventType), state_(state), provider_(std::move(provider))
{
}

AdvertisementEvent::~AdvertisementEvent() = default;

} // namespace Feedback
