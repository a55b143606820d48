#include "ViewModel/ParseResultFunctor.h"

#include "ViewModel/ParseResultEvent.h"

#include <utility>

namespace ViewModel {

ParseResultFunctor::ParseResultFunctor(ComponentModel::ReceiverGuardPtr guard)
    : guard_(std::move(guard))
{
}

void ParseResultFunctor::operator()(larkspire::downloader::url_parser_result_ptr result,
                                    larkspire::downloader::url_parser::ErrorCode error) const
{
    // Never touches the receiver itself: the event is handled later on the receiver's thread.
    if (guard_)
        guard_->post(new ParseResultEvent(std::move(result), error));
}

} // namespace ViewModel
