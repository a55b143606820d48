/*
 * Resolves one video page into a media list. The page is fetched and its cookies kept; title,
 * length, thumbnail and video id are read from it. The video information is then requested with
 * that cookie, stream addresses and format numbers are taken from the reply's stream maps, and
 * each address is probed. parse_video chains up to three attempts and swallows the exceptions of
 * the first two. The url-encoded map is read first, and fmt_url_map only when it yields no format;
 * urls and itags grow in step, so index i pairs them.
 */
#include "downloader/youtube/video_parser.hpp"

#include "downloader/http_headers.hpp"
#include "downloader/page_fetch.hpp"
#include "downloader/parser_support.hpp"
#include "downloader/text_codec.hpp"
#include "downloader/url_parser.hpp"
#include "downloader/youtube/page_helpers.hpp"
#include "text.hpp"

#include <boost/make_shared.hpp>
#include <boost/regex.hpp>

#include <limits>

namespace larkspire {
namespace downloader {
namespace youtube {

namespace {

typedef media_download_list::impl_ptr impl_ptr;

// A page the parse needs did not arrive.
[[noreturn]] void page_missing()
{
    throw url_parser::exception(1);
}

// A format number the table can look up; false for digits beyond int, so a hostile entry is
// skipped instead of ending the parse.
bool read_itag(const std::string& digits, int& out)
{
    // Callers pass only runs matched as digits, so each character maps to 0–9.
    long long value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        // Checking after every digit keeps value below INT_MAX * 10 + 10, inside long long;
        // "2147483648" fails on its last digit.
        if (value > std::numeric_limits<int>::max())
            return false;
    }
    out = static_cast<int>(value);
    // An empty run sets out to 0 but still reports failure.
    return !digits.empty();
}

// The value after the first `key` that has one before an ampersand: "key=([^&]+)[&]" read
// with plain scans, so that a reply repeating the key costs one pass, not one per key.
bool find_map_value(const std::string& info, const std::string& key, std::string& out)
{
    // Example with key "key=": in "a=1&key=&key=v&x" the first hit has an empty value, so the scan
    // moves on and returns "v".
    for (std::size_t at = info.find(key); at != std::string::npos; at = info.find(key, at + 1)) {
        const std::size_t value = at + key.size();
        const std::size_t amp = info.find('&', value);
        if (amp == std::string::npos)
            return false; // no later key has an ampersand after it either
        // A value must be non-empty, matching the "+" of the pattern.
        if (amp > value) {
            out = info.substr(value, amp - value);
            return true;
        }
    }
    return false;
}

// "url=([^&]+)&.+?itag=([\d]+)" in one map entry, read with plain scans: the first "url=" with
// a value and an ampersand, then the first "itag=" with digits at least one character later.
// When the first such address has no itag after it, no later one has.
bool find_entry(const std::string& piece, std::string& url, std::string& digits)
{
    const std::string head = "url=", tag = "itag=";
    std::size_t amp = std::string::npos, value = 0;
    // Stops at the first "url=" whose value is non-empty and ends at an ampersand.
    for (std::size_t at = piece.find(head); at != std::string::npos;
         at = piece.find(head, at + 1)) {
        value = at + head.size();
        amp = piece.find('&', value);
        if (amp == std::string::npos)
            return false;
        if (amp > value)
            break;
        // Reset so that an empty value is not taken as a hit if no later "url=" follows.
        amp = std::string::npos;
    }
    if (amp == std::string::npos)
        return false;
    // Starting two past the ampersand mirrors ".+?", which needs one character before "itag=".
    // "url=a&itag=5" therefore fails, while "url=a&x&itag=5" gives "a" and "5".
    for (std::size_t at = piece.find(tag, amp + 2); at != std::string::npos;
         at = piece.find(tag, at + 1)) {
        const std::size_t first = at + tag.size();
        std::size_t last = first;
        while (last < piece.size() && piece[last] >= '0' && piece[last] <= '9')
            ++last;
        // "itag=" with no digits after it does not end the search; the next occurrence is tried.
        if (last > first) {
            url = piece.substr(value, amp - value);
            digits = piece.substr(first, last - first);
            return true;
        }
    }
    return false;
}

// The page body, plus a cookie header built from the page's response headers; that cookie goes
// with the information request and every stream probe.
struct page_reply
{
    std::string body;
    std::string cookie;
};

page_reply fetch_page(const std::string& url)
{
    std::string headers;
    page_reply reply;
    // A failed download ends the attempt with url_parser::exception (code 1).
    if (!download_page(url, headers, reply.body, std::string(), std::string()))
        page_missing();
    header_list list;
    parse_headers(headers, list);
    reply.cookie = make_cookie_header(list);
    return reply;
}

std::string fetch_info(const std::string& url, const std::string& cookie)
{
    std::string headers, info;
    // The page's cookie is sent with the request; a failure throws like a missing page.
    if (!download_page(url, headers, info, cookie, std::string()))
        page_missing();
    return info;
}

// Probes every mapped stream in map order and keeps those that answer as video, skipping
// repeats of a known content length.
void add_streams(const std::string& info, const std::string& cookie, std::int64_t duration,
                 std::vector<media_download_item>& items)
{
    std::vector<std::string> urls;
    std::vector<int> itags;
    parse_format_maps(info, urls, itags);
    std::vector<std::int64_t> lengths;
    // Bounded by both vectors, so a longer one never indexes past the shorter.
    for (std::size_t i = 0; i < urls.size() && i < itags.size(); ++i) {
        const std::string address = url_decode(urls[i]);
        stream_probe probe;
        // A stream that fails its probe is left out, not reported.
        if (!probe_stream(address, cookie, std::string(), std::string(), probe))
            continue;
        if (is_duplicate_length(probe.content_length, lengths))
            continue;
        int quality, container, video_codec, audio_codec;
        // A format outside the table yields 1 for every code.
        itag_format(itags[i], quality, container, video_codec, audio_codec);
        items.push_back(
            make_stream_item(address, probe, cookie, quality, video_codec, audio_codec, duration));
    }
    sort_by_quality(items);
}

// Holds no items yet; each caller fills items afterwards.
impl_ptr make_body(const std::string& url, const std::string& title, std::int64_t duration,
                   thumbnail_ptr thumbnail)
{
    auto body = boost::make_shared<media_download_list::Impl>();
    set_title(*body, title);
    body->thumbnail = thumbnail;
    body->duration = list_duration(duration);
    body->page_url = url;
    return body;
}

} // namespace

media_download_list_ptr parse(const std::string& url)
{
    // A failure of the last attempt in parse_video propagates out of here.
    return boost::make_shared<media_download_list>(parse_video(url), true);
}

media_download_list::impl_ptr parse_video(const std::string& url)
{
    // An embed address gets this one attempt only; its exception is not caught.
    if (is_embedded_url(url))
        return parse_embedded(url);
    // An exception or an empty item list both fall through to the next attempt.
    try {
        impl_ptr body = parse_watch_page(url);
        if (body && !body->items.empty())
            return body;
    } catch (...) {
    }
    try {
        impl_ptr body = parse_via_watch_id(url);
        if (body && !body->items.empty())
            return body;
    } catch (...) {
    }
    // Unguarded, so this attempt's exception reaches the caller; it can also return a body with no
    // items.
    return parse_via_embed_id(url);
}

bool is_embedded_url(const std::string& url)
{
    // Example: ".../embed/abc" is embedded, while an address that also contains "player_embedded"
    // is not.
    return url.find("/embed/") != std::string::npos &&
           url.find("player_embedded") == std::string::npos;
}

media_download_list::impl_ptr parse_watch_page(const std::string& url)
{
    const page_reply page = fetch_page(url);
    // Stays "Unknown" unless get_title writes a title.
    std::string title = "Unknown";
    get_title(page.body, title);
    const std::string t = get_t_param(page.body);
    const std::string id = get_video_id(page.body);
    const std::int64_t duration = duration_ms(get_length_seconds(page.body), 1000);
    impl_ptr body = make_body(url, title, duration, download_thumbnail(page.body));

    // "&el=$el" goes out as it stands: the endpoint has always been sent these characters.
    const std::string info =
        fetch_info(video_info_url(id, "&el=$el&t=" + url_encode(t)), page.cookie);
    add_streams(info, page.cookie, duration, body->items);
    return body;
}

media_download_list::impl_ptr parse_embedded(const std::string& url)
{
    const page_reply page = fetch_page(url);
    std::string title = "Unknown";
    find_config_string(page.body, "title", title);
    const std::int64_t duration = duration_ms(get_length_seconds(page.body), 1000);
    impl_ptr body = make_body(url, title, duration, download_thumbnail(page.body));
    const std::string id = get_video_id(page.body);

    // Fixed query parameters here, where the watch path sends the page's own t value.
    const std::string info =
        fetch_info(video_info_url(id, "&hl=en_US&eurl=unknown&el=embedded"), page.cookie);
    add_streams(info, page.cookie, duration, body->items);
    return body;
}

media_download_list::impl_ptr parse_via_watch_id(const std::string& url)
{
    const page_reply page = fetch_page(url);
    std::string id;
    // A page that names no id fails the attempt just as an unreadable page does.
    if (!find_watch_id(page.body, id))
        page_missing();
    // The id's watch page is fetched anew, so this path reads two pages before the information
    // request.
    return parse_watch_page(watch_url(id));
}

media_download_list::impl_ptr parse_via_embed_id(const std::string& url)
{
    const page_reply page = fetch_page(url);
    std::string id;
    if (!find_watch_id(page.body, id))
        page_missing();
    return parse_embedded(embed_url(id));
}

void parse_format_maps(const std::string& info, std::vector<std::string>& urls,
                       std::vector<int>& itags)
{
    parse_url_encoded_fmt_stream_map(info, urls, itags);
    if (itags.empty())
        parse_fmt_url_map(info, urls, itags);
}

void parse_url_encoded_fmt_stream_map(const std::string& info, std::vector<std::string>& urls,
                                      std::vector<int>& itags)
{
    std::string map;
    // Without the key, urls and itags are left untouched.
    if (!find_map_value(info, "url_encoded_fmt_stream_map=", map))
        return;
    // The whole map is decoded once, so entries are split on real commas, and each address is
    // decoded again in split_stream_map.
    map = url_decode(map);
    if (!map.empty())
        split_stream_map(map, urls, itags);
}

void split_stream_map(const std::string& map, std::vector<std::string>& urls,
                      std::vector<int>& itags)
{
    std::size_t start = 0;
    // "<=" lets the piece after the last comma be read. Example: "url=a&x&itag=5,url=b&y&itag=22"
    // gives ("a", 5) and ("b", 22); a trailing comma adds an empty piece, which find_entry
    // rejects.
    while (start <= map.size()) {
        std::size_t comma = map.find(',', start);
        if (comma == std::string::npos)
            comma = map.size();
        const std::string piece = map.substr(start, comma - start);
        std::string url, digits;
        int itag = 0;
        // Both vectors are pushed together or not at all, so a malformed entry or an itag beyond
        // int leaves them aligned.
        if (find_entry(piece, url, digits) && read_itag(digits, itag)) {
            urls.push_back(url_decode(url));
            itags.push_back(itag);
        }
        start = comma + 1;
    }
}

void parse_fmt_url_map(const std::string& info, std::vector<std::string>& urls,
                       std::vector<int>& itags)
{
    std::string map;
    if (!find_map_value(info, "fmt_url_map=", map))
        return;
    map = url_decode(map);
    if (!map.empty())
        split_fmt_url_map(map, urls, itags);
}

void split_fmt_url_map(const std::string& map, std::vector<std::string>& urls,
                       std::vector<int>& itags)
{
    static const boost::regex entry("([\\d]+)[\\|](?=(http://[^/]+/videoplayback[^\\|]*))");
    for (boost::sregex_iterator it(map.begin(), map.end(), entry), end; it != end; ++it) {
        int itag = 0;
        if (!read_itag((*it)[1].str(), itag))
            continue;
        itags.push_back(itag);
        // The stripped address loses the following entry's ",18"; these addresses are not decoded
        // here.
        urls.push_back(strip_trailing_number((*it)[2].str()));
    }
}

std::string strip_trailing_number(const std::string& text)
{
    // Only the final ",<digits>" goes: a comma inside the address belongs to it.
    static const boost::regex trailing("(.*)[,][\\d]+");
    boost::smatch m;
    // regex_match needs the whole text to end in a comma and digits, so "a,12b" comes back
    // unchanged.
    if (boost::regex_match(text, m, trailing))
        return m[1].str();
    return text;
}

void itag_format(int itag, int& quality, int& container, int& video_codec, int& audio_codec)
{
    static const struct
    {
        int itag, quality, container, video_codec, audio_codec;
    } table[] = {
        {5, 7, 2, 3, 3},  {18, 6, 3, 2, 2}, {22, 4, 3, 2, 2}, {34, 6, 2, 2, 2}, {35, 5, 2, 2, 2},
        {37, 3, 3, 2, 2}, {38, 2, 3, 2, 2}, {43, 6, 5, 5, 5}, {44, 5, 5, 5, 5}, {45, 4, 5, 5, 5},
    };
    // Every output is set before the scan, so a miss returns 1 for each.
    quality = container = video_codec = audio_codec = 1;
    for (const auto& f : table) {
        if (f.itag == itag) {
            quality = f.quality;
            container = f.container;
            video_codec = f.video_codec;
            audio_codec = f.audio_codec;
            return;
        }
    }
}

} // namespace youtube
} // namespace downloader
} // namespace larkspire
