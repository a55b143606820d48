/*
 * Turns a Metacafe page into a list of at most two MP4 streams. The page is fetched once, and the
 * cookie built from its reply headers goes with every later probe and item. The title, duration
 * and thumbnail come from the page text. The stream addresses come from the "mediaData" JSON
 * string, which is URL-decoded and parsed as a tree. Each address is then probed with a HEAD
 * request and kept only when the probe succeeds, and sort_by_quality fixes the final order.
 */
#include "downloader/metacafe/metacafe_parser.hpp"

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
#include <boost/property_tree/ptree.hpp>
#include <boost/regex.hpp>

#include <cstdint>
#include <exception>

namespace larkspire {
namespace downloader {
namespace metacafe {

namespace {

// "duration" holds whole seconds in a JSON string.
std::int64_t read_duration(const std::string& page)
{
    std::string text;
    // Values beyond the int32 range fail the conversion and give 0; e.g. "95" gives 95000 ms.
    std::int32_t seconds = 0;
    if (!find_json_string(page, "duration", text) ||
        !boost::conversion::try_lexical_convert(text, seconds))
        return 0;
    return duration_ms(seconds, 1000);
}

std::string find_thumbnail_url(const std::string& page)
{
    static const boost::regex image_src(
        "<link[\\s]+rel[\\s]*=[\\s]*\"image_src\"[\\s]+href[\\s]*=[\\s]*\"([^\"]*)\"");
    return find_group_or(page, image_src, std::string());
}

// The stream address of one player data entry, with its access key when it has one.
std::string stream_address(const boost::property_tree::ptree& data, const std::string& entry)
{
    // A missing entry yields an empty address, which the probe loop skips without sending a
    // request.
    std::string address = data.get<std::string>(entry + ".mediaURL", "");
    const std::string key = data.get<std::string>(entry + ".key", "");
    if (!key.empty())
        address += "?__gda__=" + key;
    return address;
}

} // namespace

bool find_json_string(const std::string& page, const std::string& key, std::string& out)
{
    return youtube::find_json_string(page, key, out);
}

media_download_list_ptr parse(const std::string& url)
{
    std::string cookie;
    const std::string page = fetch_required_page(url, "Keep-Alive", cookie);

    auto body = boost::make_shared<media_download_list::Impl>();
    body->page_url = url;
    std::string title;
    if (!youtube::find_meta_title(page, title))
        title = "Unknown";
    set_title(*body, title);

    std::string media_data;
    // A page without "mediaData" leaves the string empty; parsing it then throws below, so the
    // page yields no streams.
    find_json_string(page, "mediaData", media_data);
    media_data = url_decode(media_data);

    const std::int64_t duration = read_duration(page);
    // Milliseconds above the int32 range become 0, meaning unknown.
    body->duration = list_duration(duration);
    body->thumbnail = fetch_thumbnail(find_thumbnail_url(page));

    std::string standard, high_definition;
    try {
        boost::algorithm::replace_all(media_data, "\\/", "/");
        boost::property_tree::ptree data;
        read_json_text(media_data, data);
        standard = stream_address(data, "MP4");
        high_definition = stream_address(data, "highDefinitionMP4");
    } catch (const std::exception&) {
        standard.clear();
        high_definition.clear();
    }

    const struct
    {
        const std::string& address;
        std::int32_t quality;
    } candidates[] = {{standard, 6}, {high_definition, 4}};
    for (const auto& c : candidates) {
        stream_probe probe;
        // An empty address or a failed probe drops only this candidate.
        if (c.address.empty() ||
            !probe_stream(c.address, cookie, std::string(), "keep-alive", probe))
            continue;
        body->items.push_back(
            make_stream_item(c.address, probe, cookie, c.quality, 2, 2, body->duration));
    }
    // The final order comes from the qualities, not from the probe order above.
    sort_by_quality(body->items);
    return boost::make_shared<media_download_list>(body, true);
}

} // namespace metacafe
} // namespace downloader
} // namespace larkspire
