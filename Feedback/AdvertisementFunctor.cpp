/*
 * Wraps each outcome of the advertisement feed in a new AdvertisementEvent and posts it through
 * the receiver guard.
 */
#include "Feedback/AdvertisementFunctor.h"

#include "Feedback/AdvertisementEvent.h"

#include <utility>

namespace Feedback {

AdvertisementFunctor::AdvertisementFunctor(ComponentModel::ReceiverGuardPtr guard)
    : guard_(std::move(guard))
{
}

void AdvertisementFunctor::operator()(larkspire::advertisement::provider::State state,
                                      larkspire::advertisement::provider_ptr provider) const
{
    // Every state is posted, failures included. Advertisement::event keeps only a loaded provider.
    // A null guard posts nothing.
    if (guard_)
        guard_->post(new AdvertisementEvent(state, std::move(provider)));
}

} // namespace Feedback
