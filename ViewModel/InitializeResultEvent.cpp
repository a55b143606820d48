/*
 * Constructs the posted event that holds an initialize result under its fixed user event type.
 */
#include "ViewModel/InitializeResultEvent.h"

namespace ViewModel {

InitializeResultEvent::InitializeResultEvent(
    larkspire::downloader::media_download_list::InitializedResult result)
    : QEvent(EventType), result_(result)
{
}

InitializeResultEvent::~InitializeResultEvent() = default;

} // namespace ViewModel
