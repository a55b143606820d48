#pragma once

#include "downloader/http_downloader.hpp"

namespace larkspire {
namespace downloader {

// The reporting end of one transfer, used only on the transfer's thread. It keeps the contract
// of the states: exactly one of 3, 4 or 8, and nothing after it. A receiver that throws cannot
// take the transfer's thread down: the transfer then ends as failed.
class download_state_reporter
{
public:
    download_state_reporter(http_downloader::state_callback state, progress_callback progress)
        : state_(std::move(state)), progress_(std::move(progress))
    {
    }

    bool ended() const { return ended_; }

    // False when the receiver threw; the caller then ends the transfer with 8.
    bool report(http_downloader::download_state_t s)
    {
        if (ended_)
            return true;
        ended_ = s == http_downloader::cancelled || s == http_downloader::finished ||
                 s == http_downloader::failed;
        return call_state(s);
    }

    bool progress(std::uint64_t count)
    {
        if (ended_ || !progress_)
            return true;
        try {
            progress_(count);
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    bool call_state(http_downloader::download_state_t s)
    {
        if (!state_)
            return true;
        try {
            state_(s);
            return true;
        } catch (...) {
            if (!ended_) {
                ended_ = true;
                try {
                    state_(http_downloader::failed);
                } catch (...) {
                }
            }
            return false;
        }
    }

    http_downloader::state_callback state_;
    progress_callback progress_;
    bool ended_ = false;
};

} // namespace downloader
} // namespace larkspire
