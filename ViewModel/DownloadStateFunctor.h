#pragma once

#include "ComponentModel/ReceiverGuard.h"
#include "downloader/media_downloader.hpp"

namespace ViewModel {

// Fills a download's state callback: posts each state to the receiver, if it still exists.
class DownloadStateFunctor
{
public:
    explicit DownloadStateFunctor(ComponentModel::ReceiverGuardPtr guard);

    void operator()(larkspire::downloader::media_downloader::download_state_t state) const;

private:
    ComponentModel::ReceiverGuardPtr guard_;
};

} // namespace ViewModel
