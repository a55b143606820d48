/*
 * Builds the state event under its own user event type, keeping the state value.
 */
#include "ViewModel/DownloadStateEvent.h"

namespace ViewModel {

DownloadStateEvent::DownloadStateEvent(qint32 state) : QEvent(EventType), state_(state) {}

DownloadStateEvent::~DownloadStateEvent() = default;

} // namespace ViewModel
