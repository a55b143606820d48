#pragma once

#include <cstdint>
#include <utility>

#include <boost/assert.hpp>

#include "downloader/media_info_handle.hpp"
#include "downloader/media_url_handle.hpp"

namespace larkspire {
namespace downloader {

// One candidate stream: where to fetch it and what it is. A plain value; copies share both
// handles. Both handles are always set.
struct media_download_item
{
    media_download_item(media_url_handle_ptr url_handle, media_info_handle_ptr info_handle)
        : url(std::move(url_handle)), info(std::move(info_handle))
    {
        BOOST_ASSERT(url && info);
    }

    std::int32_t width() const { return checked_info().width; }
    std::int32_t height() const { return checked_info().height; }
    std::int32_t quality() const { return checked_info().quality; }
    std::int32_t video_codec() const { return checked_info().video_codec; }
    std::int32_t audio_codec() const { return checked_info().audio_codec; }
    std::int64_t content_length() const
    {
        BOOST_ASSERT(url);
        return url->content_length;
    }

    media_url_handle_ptr url;
    media_info_handle_ptr info;

private:
    const media_info_handle& checked_info() const
    {
        BOOST_ASSERT(info);
        return *info;
    }
};

} // namespace downloader
} // namespace larkspire
