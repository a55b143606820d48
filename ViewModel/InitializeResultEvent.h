#pragma once

#include "downloader/media_download_list.hpp"

#include <QEvent>

namespace ViewModel {

// The outcome of resolving a parsed page (already resolved, resolved now, or failed).
class InitializeResultEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = static_cast<QEvent::Type>(QEvent::User + 5);

    explicit InitializeResultEvent(
        larkspire::downloader::media_download_list::InitializedResult result);
    ~InitializeResultEvent() override;

    larkspire::downloader::media_download_list::InitializedResult result() const { return result_; }

private:
    larkspire::downloader::media_download_list::InitializedResult result_;
};

} // namespace ViewModel
