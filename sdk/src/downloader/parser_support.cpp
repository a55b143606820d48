/*
 * Gathers the helpers the site parsers share: regex capture lookups, numeric entity decoding,
 * guarded page and thumbnail fetches, stream probing, item building, titles, duration arithmetic
 * and JSON reading. The parsers here call fetch_required_page for the page and its cookie, and
 * pull values out with the find helpers. They probe each candidate address with probe_stream, wrap
 * the survivors with make_stream_item and order them with sort_by_quality. The arithmetic and JSON
 * helpers turn overflowing, negative or too deeply nested input into 0 or an exception rather than
 * a wrong value.
 */
#include "downloader/parser_support.hpp"

#include "text.hpp"

#include "downloader/http_headers.hpp"
#include "downloader/media_format.hpp"
#include "downloader/page_fetch.hpp"
#include "downloader/url_parser.hpp"

#include <boost/make_shared.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace larkspire {
namespace downloader {

namespace {

// Encodes one code point as 1 to 4 UTF-8 bytes; the only caller passes values that
// is_wanted_code_point accepted. E.g. 0xE9 gives C3 A9, and 0x20AC gives E2 82 AC.
void append_utf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool is_wanted_code_point(std::uint64_t cp)
{
    // Rejects C0 controls, DEL and the C1 controls, surrogates, and anything beyond U+10FFFF.
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
        return false; // control characters, NUL included
    if (cp >= 0xD800 && cp <= 0xDFFF)
        return false; // surrogates are not characters
    return cp <= 0x10FFFF;
}

} // namespace

bool find_group(const std::string& text, const boost::regex& pattern, std::string& out)
{
    boost::smatch m;
    if (!boost::regex_search(text, m, pattern))
        return false;
    // Group 1 is the value, so the pattern needs a capture group; a group that took no part in the
    // match yields "".
    out = m[1].str();
    return true;
}

std::string find_group_or(const std::string& text, const boost::regex& pattern,
                          const std::string& fallback)
{
    std::string value;
    return find_group(text, pattern, value) ? value : fallback;
}

bool match_group_at(const std::string& text, std::size_t pos, const boost::regex& pattern,
                    std::string& out)
{
    // A pos equal to the size is allowed and searches the empty tail.
    if (pos > text.size())
        return false;
    boost::smatch m;
    // match_continuous anchors the match at pos; match_prev_avail lets anchors and word boundaries
    // see the byte before pos, which exists only when pos > 0.
    const auto flags =
        pos > 0 ? boost::match_continuous | boost::match_prev_avail : boost::match_continuous;
    if (!boost::regex_search(text.begin() + static_cast<std::ptrdiff_t>(pos), text.end(), m,
                             pattern, flags))
        return false;
    out = m[1].str();
    return true;
}

// Each pattern text is compiled once. The returned reference stays valid because map nodes never
// move and no entry is ever erased. An invalid pattern throws from the regex constructor and is
// not cached.
const boost::regex& cached_pattern(const std::string& text)
{
    static std::mutex mutex;
    static std::map<std::string, boost::regex> cache;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(text);
    if (it == cache.end())
        it = cache.emplace(text, boost::regex(text)).first;
    return it->second;
}

// Text outside references is copied as is, and a reference to an unwanted code point is dropped
// entirely. E.g. "caf&#233;" gives "caf" followed by C3 A9, and "&#0;" disappears.
std::string decode_numeric_entities(const std::string& text)
{
    static const boost::regex reference("&#([\\d]+);");
    std::string out;
    out.reserve(text.size());
    auto last = text.begin();
    for (boost::sregex_iterator it(text.begin(), text.end(), reference), end; it != end; ++it) {
        const auto& m = *it;
        out.append(last, m[0].first);
        last = m[0].second;
        // Any run of digits longer than 0x10FFFF's can only name an invalid code point; stop
        // counting before the value could overflow.
        std::uint64_t cp = 0;
        // E.g. a run of nines stops after seven digits, at 9999999 > 0x10FFFF, and the reference
        // is dropped; cp never exceeds 0x10FFFF * 10 + 9.
        for (auto c = m[1].first; c != m[1].second && cp <= 0x10FFFF; ++c)
            cp = cp * 10 + static_cast<std::uint64_t>(*c - '0');
        if (is_wanted_code_point(cp))
            append_utf8(out, static_cast<std::uint32_t>(cp));
    }
    out.append(last, text.end());
    return out;
}

thumbnail_ptr fetch_thumbnail(const std::string& url)
{
    if (url.empty())
        return thumbnail_ptr();
    try {
        // Thumbnail addresses come from the page: never let one name a local file or device.
        if (url.compare(0, 7, "http://") != 0)
            return thumbnail_ptr();
        std::string headers, body;
        // One byte over the cap tells a body that is too long from one that just fits.
        if (!download_bytes(url, headers, body, std::string(), std::string(),
                            max_thumbnail_size + 1) ||
            body.size() > max_thumbnail_size)
            return thumbnail_ptr();
        return boost::make_shared<std::vector<unsigned char>>(body.begin(), body.end());
    } catch (...) {
        return thumbnail_ptr();
    }
}

namespace {
bool is_plain_length(const std::string& value)
{
    // Up to 18 digits, so any accepted value fits in an int64 (10^18 - 1 < 2^63 - 1); signs,
    // spaces and empty values are rejected.
    return !value.empty() && value.size() <= 18 &&
           value.find_first_not_of("0123456789") == std::string::npos;
}
} // namespace

bool probe_stream(const std::string& url, const std::string& cookie, const std::string& referer,
                  const std::string& connection, stream_probe& out)
{
    try {
        std::string raw;
        // Sends a HEAD request; any exception, such as one from a malformed address, also gives
        // false.
        if (!download_page_header_ref(url, raw, cookie, referer, connection))
            return false;
        return probe_from_headers(raw, out);
    } catch (...) {
        return false;
    }
}

std::string fetch_required_page(const std::string& url, const std::string& connection,
                                std::string& cookie)
{
    std::string headers, page;
    // Failing to get the page is the error a parser reports as url_parser::exception(1); the
    // cookie is rebuilt from the reply's header pairs.
    if (!download_page(url, headers, page, std::string(), connection))
        throw url_parser::exception(1);
    header_list pairs;
    parse_headers(headers, pairs);
    cookie = make_cookie_header(pairs);
    return page;
}

bool probe_from_headers(const std::string& raw_headers, stream_probe& out)
{
    header_list headers;
    parse_headers(raw_headers, headers);
    stream_probe probe;
    // parse_media_headers reads the content type and length; when it fails, the candidate is
    // dropped.
    if (!parse_media_headers(headers, probe.content_type, probe.content_length))
        return false;
    // A length that is there but does not read as a number is a junk answer: that candidate is
    // dropped (an absent length is merely unknown).
    for (const auto& h : headers)
        if (h.first == "Content-Length" && !is_plain_length(h.second))
            return false;
    // out is written only after every check has passed.
    out = probe;
    return true;
}

bool is_duplicate_length(std::int64_t content_length, std::vector<std::int64_t>& seen)
{
    // Unknown (negative) lengths are never duplicates and are not recorded. E.g. with seen =
    // {100}, 100 returns true, while 200 returns false and is added.
    if (content_length < 0)
        return false;
    if (std::find(seen.begin(), seen.end(), content_length) != seen.end())
        return true;
    seen.push_back(content_length);
    return false;
}

media_download_item make_stream_item(const std::string& url, const stream_probe& probe,
                                     const std::string& cookie, std::int32_t quality,
                                     std::int32_t video_codec, std::int32_t audio_codec,
                                     std::int64_t duration)
{
    auto url_handle = boost::make_shared<media_url_handle>();
    url_handle->url = url;
    url_handle->content_type = probe.content_type;
    url_handle->content_length = probe.content_length;
    url_handle->cookie = cookie;
    auto info = boost::make_shared<media_info_handle>();
    // Width and height are set to 0; the container comes from the probe's MIME type.
    info->width = 0;
    info->height = 0;
    info->quality = quality;
    info->container = container_from_mime_type(probe.content_type);
    info->video_codec = video_codec;
    info->audio_codec = audio_codec;
    info->duration = duration;
    return media_download_item(url_handle, info);
}

std::string lenient_utf8(const std::string& text)
{
    // Valid UTF-8 comes back unchanged; otherwise each bad byte becomes U+FFFD.
    return is_utf8(text) ? text : wide_to_utf8(utf8_to_wide_lenient(text));
}

void set_title(media_download_list::Impl& body, const std::string& utf8)
{
    body.title = utf8_to_wide_lenient(utf8);
    // The wide form already carries the replacements: no second decoding of a bad title.
    body.title_utf8 = is_utf8(utf8) ? utf8 : wide_to_utf8(body.title);
}

void sort_by_quality(std::vector<media_download_item>& items)
{
    // stable_sort keeps the insertion order of items that compare equal.
    std::stable_sort(items.begin(), items.end(), quality_less);
}

std::int64_t duration_ms(std::int64_t count, std::int64_t unit_ms)
{
    // Negative inputs and products above INT64_MAX give 0; e.g. 95 × 1000 gives 95000, and a unit
    // of 0 gives 0.
    if (count < 0 || unit_ms < 0)
        return 0;
    if (unit_ms != 0 && count > std::numeric_limits<std::int64_t>::max() / unit_ms)
        return 0;
    return count * unit_ms;
}

std::int32_t list_duration(std::int64_t ms)
{
    // Values outside the int32 range give 0; e.g. 3,000,000,000 ms (about 34.7 days) becomes 0.
    if (ms < 0 || ms > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(ms);
}

std::size_t json_depth(const std::string& text)
{
    // Counts bracket nesting outside strings, skipping escaped characters; e.g.
    // {"a":"[[[","b":[1]} gives 2. A closer without an opener never pushes the depth below 0.
    std::size_t depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

void read_json_text(const std::string& text, boost::property_tree::ptree& out)
{
    // Text nested deeper than max_json_depth is rejected before read_json sees it.
    if (json_depth(text) > max_json_depth)
        throw std::runtime_error("JSON nested too deeply");
    std::istringstream in(text);
    boost::property_tree::read_json(in, out);
}

} // namespace downloader
} // namespace larkspire
