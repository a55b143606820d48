#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

namespace larkspire {
namespace downloader {

// What a stream is. The codes are those of media_format.hpp; codec codes other than 1 (unknown)
// belong to the site parsers and are only stored here.
struct media_info_handle
{
    std::int32_t width = 0;  // pixels, 0 when unknown
    std::int32_t height = 0; // pixels, 0 when unknown
    std::int32_t quality = 1;
    std::int32_t container = 1;
    std::int32_t video_codec = 1;
    std::int32_t audio_codec = 1;
    std::int64_t duration = 0; // milliseconds, 0 or less when unknown
};

typedef boost::shared_ptr<media_info_handle> media_info_handle_ptr;

} // namespace downloader
} // namespace larkspire
