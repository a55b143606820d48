/*
 * Builds the progress event under its own user event type, keeping the byte count.
 */
#include "ViewModel/DownloadProgressEvent.h"

namespace ViewModel {

DownloadProgressEvent::DownloadProgressEvent(quint64 bytes) : QEvent(EventType), bytes_(bytes) {}

DownloadProgressEvent::~DownloadProgressEvent() = default;

} // namespace ViewModel
