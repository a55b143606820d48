/*
 * Turns a video page into a media_download_list. parse fetches the page, keeps its cookie for the
 * probes, takes the player path for the referer and reads title, preview image, duration and two
 * stream addresses out of the decoded sequence text. Each address that is present and answers a
 * probe becomes an item, and the items are sorted by quality before the list is built as resolved.
 */
#include "downloader/dailymotion/dailymotion_parser.hpp"

#include "downloader/http_headers.hpp"
#include "downloader/page_fetch.hpp"
#include "downloader/parser_support.hpp"
#include "downloader/text_codec.hpp"
#include "downloader/url_parser.hpp"
#include "downloader/youtube/page_helpers.hpp"
#include "text.hpp"

#include <boost/algorithm/string/replace.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>
#include <boost/regex.hpp>

#include <cstdint>

namespace larkspire {
namespace downloader {
namespace dailymotion {

const char host[] = "www.dailymotion.com";

namespace {

// "key": followed by digits.
const boost::regex& number_pattern(const std::string& key)
{
    // The key is spliced in as it stands; the single group captures the digits.
    return cached_pattern("\"" + key + "\"\\s*:\\s*([\\d]+)");
}

} // namespace

std::string find_sequence(const std::string& page)
{
    static const boost::regex sequence("\"sequence\"\\s*,\\s*\"([^\"]+)\"");
    // The match is URL-decoded; the fields inside are then searched in the decoded text.
    return url_decode(find_group_or(page, sequence, std::string()));
}

std::string find_swf_path(const std::string& page)
{
    static const boost::regex swf("SWFObject\\s*\\(\\s*\"([^\"]+)\"");
    return find_group_or(page, swf, std::string());
}

std::string find_json_number(const std::string& text, const std::string& key)
{
    return find_group_or(text, number_pattern(key), std::string());
}

std::string find_json_string(const std::string& text, const std::string& key)
{
    std::string value;
    return youtube::find_json_string(text, key, value) ? value : std::string();
}

void unescape_slashes(std::string& text)
{
    boost::algorithm::replace_all(text, "\\/", "/");
}

media_download_list_ptr parse(const std::string& url)
{
    std::string cookie;
    // Throws when the page is not received; cookie is filled here for the later probes.
    const std::string page = fetch_required_page(url, "Keep-Alive", cookie);
    // Joined as they stand: the player path is absolute on the site.
    const std::string referer = std::string("http://") + host + find_swf_path(page);
    const std::string sequence = find_sequence(page);

    auto body = boost::make_shared<media_download_list::Impl>();
    body->page_url = url;
    set_title(*body, unescape_unicode(find_json_string(sequence, "videoTitle")));

    std::string preview = find_json_string(sequence, "videoPreviewURL");
    unescape_slashes(preview);
    body->thumbnail = fetch_thumbnail(preview);

    std::int32_t seconds = 0;
    // Missing or non-numeric duration text counts as 0 seconds.
    if (!boost::conversion::try_lexical_convert(find_json_number(sequence, "videoDuration"),
                                                seconds))
        seconds = 0;
    body->duration = list_duration(duration_ms(seconds, 1000));

    const struct
    {
        const char* key;
        std::int32_t quality;
    } candidates[] = {{"sdURL", 6}, {"hqURL", 5}};
    for (const auto& c : candidates) {
        std::string address = find_json_string(sequence, c.key);
        unescape_slashes(address);
        stream_probe probe;
        // An absent address or a failed probe drops that quality without failing the parse.
        if (address.empty() || !probe_stream(address, cookie, referer, "keep-alive", probe))
            continue;
        body->items.push_back(
            make_stream_item(address, probe, cookie, c.quality, 2, 2, body->duration));
    }
    sort_by_quality(body->items);
    return boost::make_shared<media_download_list>(body, true);
}

} // namespace dailymotion
} // namespace downloader
} // namespace larkspire
