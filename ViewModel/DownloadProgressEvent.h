#pragma once

#include <QEvent>

namespace ViewModel {

// The bytes received so far for a whole download, posted from the transfer's thread.
class DownloadProgressEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = static_cast<QEvent::Type>(QEvent::User + 2);

    explicit DownloadProgressEvent(quint64 bytes);
    ~DownloadProgressEvent() override;

    quint64 bytes() const { return bytes_; }

private:
    quint64 bytes_;
};

} // namespace ViewModel
