#pragma once

#include <QEvent>

namespace ViewModel {

// A download's state change (its state value, unchanged), posted from the transfer's thread.
class DownloadStateEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = static_cast<QEvent::Type>(QEvent::User + 1);

    explicit DownloadStateEvent(qint32 state);
    ~DownloadStateEvent() override;

    qint32 state() const { return state_; }

private:
    qint32 state_;
};

} // namespace ViewModel
