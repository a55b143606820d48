/*
 * Maps stream heights and MIME types to the quality and container codes, and picks formats from
 * parsed lists by those codes. format_summary merges the items of many lists into one entry per
 * quality. closest_format picks one item of a list for a wanted quality and container, and ranks
 * the other candidates with format_match_score. Both read a list through a single impl snapshot.
 */
#include "downloader/media_format.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace larkspire {
namespace downloader {

std::int32_t quality_from_height(std::int32_t height)
{
    // Example: 720 gives 4, 721 gives 3, and 0 (unknown height) gives 1.
    if (height <= 1)
        return 1;
    if (height <= 240)
        return 7;
    if (height <= 360)
        return 6;
    if (height <= 480)
        return 5;
    if (height <= 720)
        return 4;
    if (height <= 1080)
        return 3;
    return 2;
}

std::int32_t container_from_mime_type(const std::string& mime_type)
{
    if (mime_type == "video/flv" || mime_type == "video/x-flv")
        return 2;
    if (mime_type == "video/mp4")
        return 3;
    if (mime_type == "video/3gpp")
        return 4;
    if (mime_type == "video/webm")
        return 5;
    return 1;
}

std::int32_t media_container(const media_download_item& item)
{
    // The match is exact, so "video/mp4; codecs=..." yields 1 and falls back to the parser's code.
    const std::int32_t container = container_from_mime_type(item.url->content_type);
    return container != 1 ? container : item.info->container;
}

bool quality_less(const media_download_item& a, const media_download_item& b)
{
    return a.quality() < b.quality();
}

std::vector<format_entry> format_summary(const std::vector<media_download_list_ptr>& lists)
{
    std::vector<format_entry> entries;
    std::set<std::int32_t> seen;
    // Null lists, and unresolved ones whose body is still null, contribute nothing.
    for (const media_download_list_ptr& list : lists) {
        if (!list)
            continue;
        const media_download_list::impl_ptr body = list->impl();
        if (!body)
            continue;
        for (const media_download_item& item : body->items) {
            // Keyed by quality alone: a later item with the same quality but another container is
            // dropped.
            if (!seen.insert(item.quality()).second)
                continue;
            entries.push_back(format_entry{item.quality(), media_container(item),
                                           item.video_codec(), item.audio_codec()});
        }
    }
    // Qualities are distinct after the set filter, so an unstable sort still gives one order.
    std::sort(entries.begin(), entries.end(),
              [](const format_entry& a, const format_entry& b) { return a.quality < b.quality; });
    return entries;
}

int closest_format(const media_download_list_ptr& list, std::int32_t quality,
                   std::int32_t container)
{
    if (!list)
        return -1;
    const media_download_list::impl_ptr body = list->impl();
    if (!body)
        return -1;
    int best_index = -1;
    int best_score = -1; // a score of -1 or lower is never chosen
    for (std::size_t i = 0; i < body->items.size(); ++i) {
        const media_download_item& item = body->items[i];
        const std::int32_t item_container = media_container(item);
        // An exact match returns at once, so the score of 100 is never compared inside this loop.
        if (item.quality() == quality && item_container == container)
            return static_cast<int>(i);
        const int score = format_match_score(item.quality(), item_container, quality, container);
        // The strict comparison keeps the earlier index on ties.
        if (score > best_score) {
            best_score = score;
            best_index = static_cast<int>(i);
        }
    }
    return best_index;
}

int format_match_score(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d)
{
    if (a == c && b == d)
        return 100;
    // Example: wanting quality 4 in container 3, an item of 6 in 3 scores 48 and one of 4 in 5
    // scores 25. A container mismatch with a distance of 26 or more scores -1 or lower and is
    // never chosen.
    return (b == d ? 50 : 25) - std::abs(a - c);
}

} // namespace downloader
} // namespace larkspire
