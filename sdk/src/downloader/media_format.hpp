#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "downloader/media_download_item.hpp"
#include "downloader/media_download_list.hpp"

namespace larkspire {
namespace downloader {

// Quality codes: lower is better, except 1, which means unknown.
//   1 unknown (height 1 or less), 2 above 1080 lines, 3 721-1080, 4 481-720, 5 361-480,
//   6 241-360, 7 2-240.
std::int32_t quality_from_height(std::int32_t height);

// Container codes, by exact MIME type: 2 "video/flv" or "video/x-flv", 3 "video/mp4",
// 4 "video/3gpp", 5 "video/webm", 1 anything else.
std::int32_t container_from_mime_type(const std::string& mime_type);

// The container named by the stream's content type, else the one the parser recorded.
std::int32_t media_container(const media_download_item& item);

// Sort predicate of a list's items: ascending quality code.
bool quality_less(const media_download_item& a, const media_download_item& b);

struct format_entry
{
    std::int32_t quality;
    std::int32_t container; // as media_container gives it
    std::int32_t video_codec;
    std::int32_t audio_codec;
};

// One entry per distinct quality code over all items of all lists, taken from the first item met
// with that code, sorted by quality code.
std::vector<format_entry> format_summary(const std::vector<media_download_list_ptr>& lists);

// Index of the item that best matches the wanted quality and container, or -1 when the list is
// missing, empty or nothing scores above -1.
int closest_format(const media_download_list_ptr& list, std::int32_t quality,
                   std::int32_t container);

// Score of one item (quality a, container b) against the wanted pair (quality c, container d):
// 100 for an exact match, else 50 (same container) or 25, minus the quality distance.
int format_match_score(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);

} // namespace downloader
} // namespace larkspire
