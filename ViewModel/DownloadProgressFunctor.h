#pragma once

#include "ComponentModel/ReceiverGuard.h"
#include <cstdint>

namespace ViewModel {

// Fills a download's progress callback: posts each byte count to the receiver, if it still exists.
class DownloadProgressFunctor
{
public:
    explicit DownloadProgressFunctor(ComponentModel::ReceiverGuardPtr guard);

    void operator()(std::uint64_t bytes) const;

private:
    ComponentModel::ReceiverGuardPtr guard_;
};

} // namespace ViewModel
