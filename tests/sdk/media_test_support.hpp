/*
 * make_item fills a url handle and an info handle and joins them into one item for the list and
 * format tests. The content length is fixed at 1000, and a single codec value is given to both
 * video and audio.
 */
#pragma once

#include <cstdint>
#include <string>

#include <boost/make_shared.hpp>

#include "downloader/media_download_item.hpp"

namespace media_test {

// An item as a site parser would build it.
inline larkspire::downloader::media_download_item
make_item(std::int32_t quality, const std::string& content_type = "video/mp4",
          std::int32_t info_container = 1, std::int32_t codec = 2,
          const std::string& url = "http://cdn.example/v")
{
    auto url_handle = boost::make_shared<larkspire::downloader::media_url_handle>();
    url_handle->url = url;
    url_handle->content_type = content_type;
    url_handle->content_length = 1000;
    auto info = boost::make_shared<larkspire::downloader::media_info_handle>();
    info->quality = quality;
    info->container = info_container;
    info->video_codec = codec;
    info->audio_codec = codec;
    return larkspire::downloader::media_download_item(url_handle, info);
}

} // namespace media_test
