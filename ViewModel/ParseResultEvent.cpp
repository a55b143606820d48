/*
 * Constructs the custom-typed event that carries a parse result and its error code, moving the
 * result pointer into the event.
 */
#include "ViewModel/ParseResultEvent.h"

#include <utility>

namespace ViewModel {

ParseResultEvent::ParseResultEvent(larkspire::downloader::url_parser_result_ptr result,
                                   larkspire::downloader::url_parser::ErrorCode error)
    : QEvent(EventType), result_(std::move(result)), error_(error)
{
}

ParseResultEvent::~ParseResultEvent() = default;

} // namespace ViewModel
