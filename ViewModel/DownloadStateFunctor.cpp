#include "ViewModel/DownloadStateFunctor.h"

#include "ViewModel/DownloadStateEvent.h"

#include <utility>

namespace ViewModel {

DownloadStateFunctor::DownloadStateFunctor(ComponentModel::ReceiverGuardPtr guard)
    : guard_(std::move(guard))
{
}

void DownloadStateFunctor::operator()(
    larkspire::downloader::media_downloader::download_state_t state) const
{
    // Never touches the receiver itself: the event is handled later on the receiver's thread.
    if (guard_)
        guard_->post(new DownloadStateEvent(static_cast<qint32>(state)));
}

} // namespace ViewModel
