#pragma once

#include "ComponentModel/ReceiverGuard.h"
#include "advertisement/provider.hpp"

namespace Feedback {

// The advertisement feed's load callback: posts every outcome to the receiver, if it still
// exists.
class AdvertisementFunctor
{
public:
    explicit AdvertisementFunctor(ComponentModel::ReceiverGuardPtr guard);

    void operator()(larkspire::advertisement::provider::State state,
                    larkspire::advertisement::provider_ptr provider) const;

private:
    ComponentModel::ReceiverGuardPtr guard_;
};

} // namespace Feedback
