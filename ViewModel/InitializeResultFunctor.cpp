#include "ViewModel/InitializeResultFunctor.h"

#include "ViewModel/InitializeResultEvent.h"

#include <utility>

namespace ViewModel {

InitializeResultFunctor::InitializeResultFunctor(
    ComponentModel::ReceiverGuardPtr guard,
    larkspire::downloader::media_download_list_ptr keepAlive)
    : guard_(std::move(guard)), keepAlive_(std::move(keepAlive))
{
}

void InitializeResultFunctor::operator()(
    larkspire::downloader::media_download_list::InitializedResult result) const
{
    // Posts even when called synchronously inside initialize: the receiver sees the outcome only
    // after control has returned to its event loop.
    if (guard_)
        guard_->post(new InitializeResultEvent(result));
}

} // namespace ViewModel
