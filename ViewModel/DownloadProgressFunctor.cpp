#include "ViewModel/DownloadProgressFunctor.h"

#include "ViewModel/DownloadProgressEvent.h"

#include <utility>

namespace ViewModel {

DownloadProgressFunctor::DownloadProgressFunctor(ComponentModel::ReceiverGuardPtr guard)
    : guard_(std::move(guard))
{
}

void DownloadProgressFunctor::operator()(std::uint64_t bytes) const
{
    // Never touches the receiver itself: the event is handled later on the receiver's thread.
    if (guard_)
        guard_->post(new DownloadProgressEvent(static_cast<quint64>(bytes)));
}

} // namespace ViewModel
