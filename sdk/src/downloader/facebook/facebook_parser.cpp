/*
 * Turns a video page into a media_download_list. parse fetches the page over plain HTTP, reads
 * title, length, thumbnail and two stream addresses from quoted key-value pairs in it, and probes
 * each address with the page's cookie. Titles go through unescape_title, which prefers a byte-wise
 * reading of escaped percent signs and falls back to unescape_unicode6 when that yields invalid
 * UTF-8.
 */
#include "downloader/facebook/facebook_parser.hpp"

#include "downloader/http_headers.hpp"
#include "downloader/page_fetch.hpp"
#include "downloader/parser_support.hpp"
#include "downloader/text_codec.hpp"
#include "downloader/url_parser.hpp"
#include "text.hpp"

#include <boost/algorithm/string/replace.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>
#include <boost/regex.hpp>

#include <cctype>
#include <cstdint>

namespace larkspire {
namespace downloader {
namespace facebook {

namespace {

// "key", followed by a quoted value.
const boost::regex& pair_pattern(const std::string& key)
{
    // Matches "key", "value" with any spaces around the comma; the value may be empty but holds no
    // quote.
    return cached_pattern("\"" + key + "\"\\s*,\\s*\"([^\"]*)\"");
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower >= 'a' && lower <= 'f')
        return lower - 'a' + 10;
    // -1 marks a non-hex character, which makes the caller take the ordinary escape.
    return -1;
}

// The escapes undone with each escaped percent sign and its two hex digits read as one byte.
std::string unescape_percent_bytes(const std::string& value)
{
    static const boost::regex escape("\\\\u([0-9a-zA-Z]{6})");
    std::string out;
    auto last = value.begin();
    for (boost::sregex_iterator it(value.begin(), value.end(), escape), end; it != end; ++it) {
        const auto& m = *it;
        out.append(last, m[0].first);
        last = m[0].second;
        const std::string digits = m[1].str();
        const int high = hex_value(digits[4]), low = hex_value(digits[5]);
        if (digits.compare(0, 4, "0025") == 0 && high >= 0 && low >= 0)
            out += static_cast<char>(high * 16 + low);
        else
            out += unescape_unicode6(m[0].str());
    }
    out.append(last, value.end());
    return out;
}

} // namespace

std::string find_pair_value(const std::string& page, const std::string& key)
{
    return find_group_or(page, pair_pattern(key), std::string());
}

std::string unescape_title(const std::string& value)
{
    // The page escapes a percent-encoded title once more; read as characters, the bytes of a
    // UTF-8 title would come out as one character each.
    std::string title = unescape_percent_bytes(value);
    // Invalid UTF-8 means the bytes were not a title encoding, so the whole value is decoded the
    // ordinary way instead.
    if (!is_utf8(title))
        title = unescape_unicode6(value);
    // Plus signs from form encoding become spaces in either case.
    boost::algorithm::replace_all(title, "+", " ");
    return title;
}

media_download_list_ptr parse(const std::string& url)
{
    // The client speaks plain HTTP only.
    const std::string request = boost::algorithm::replace_all_copy(url, "https://", "http://");
    std::string cookie;
    const std::string page = fetch_required_page(request, std::string(), cookie);

    auto body = boost::make_shared<media_download_list::Impl>();
    body->page_url = url;
    set_title(*body, unescape_title(find_pair_value(page, "video_title")));

    std::int32_t length = 0;
    // A missing or non-numeric length gives 0.
    if (!boost::conversion::try_lexical_convert(find_pair_value(page, "video_length"), length))
        length = 0;
    body->duration = length; // as the page gives it, unscaled

    body->thumbnail = fetch_thumbnail(unescape_unicode6(find_pair_value(page, "thumb_url")));

    const struct
    {
        const char* key;
        std::int32_t quality;
    } candidates[] = {{"lowqual_src", 6}, {"highqual_src", 5}};
    for (const auto& c : candidates) {
        const std::string address = unescape_unicode6(find_pair_value(page, c.key));
        stream_probe probe;
        // No referer is sent; an absent address or failed probe just skips that source.
        if (address.empty() || !probe_stream(address, cookie, std::string(), "keep-alive", probe))
            continue;
        body->items.push_back(
            make_stream_item(address, probe, cookie, c.quality, 2, 2, body->duration));
    }
    sort_by_quality(body->items);
    return boost::make_shared<media_download_list>(body, true);
}

} // namespace facebook
} // namespace downloader
} // namespace larkspire
