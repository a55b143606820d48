#pragma once

#include "ComponentModel/ReceiverGuard.h"
#include "downloader/media_download_list.hpp"

namespace ViewModel {

// Fills the initialize callback of a parsed page: posts the outcome to the receiver, if it still
// exists. It also holds the page being resolved, so the page outlives its resolution even when
// the receiver lets go of it meanwhile.
class InitializeResultFunctor
{
public:
    explicit InitializeResultFunctor(ComponentModel::ReceiverGuardPtr guard,
                                     larkspire::downloader::media_download_list_ptr keepAlive =
                                         larkspire::downloader::media_download_list_ptr());

    void operator()(larkspire::downloader::media_download_list::InitializedResult result) const;

private:
    ComponentModel::ReceiverGuardPtr guard_;
    larkspire::downloader::media_download_list_ptr keepAlive_;
};

} // namespace ViewModel
