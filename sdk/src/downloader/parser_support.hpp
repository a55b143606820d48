#pragma once

// Pieces every site parser shares: page lookups, numeric character references, the thumbnail
// fetch, stream probes, item building, the quality sort, durations and bounded JSON reading.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/property_tree/ptree_fwd.hpp>
#include <boost/regex.hpp>
#include <boost/shared_ptr.hpp>

#include "downloader/media_download_item.hpp"
#include "downloader/media_download_list.hpp"

namespace larkspire {
namespace downloader {

// Image bytes as a list stores them; null when there are none.
typedef boost::shared_ptr<std::vector<unsigned char>> thumbnail_ptr;

// Largest thumbnail body accepted, in bytes.
constexpr std::uint32_t max_thumbnail_size = 1024 * 1024;

// Group 1 of the first match of `pattern` in `text`; false (out untouched) when nothing matches.
// Patterns are Perl syntax with default flags, so "." also crosses line breaks. Boost's
// complexity limit may throw std::runtime_error on hostile input.
bool find_group(const std::string& text, const boost::regex& pattern, std::string& out);
// The same with a default for "not found" (an empty text, or "Unknown" for titles).
std::string find_group_or(const std::string& text, const boost::regex& pattern,
                          const std::string& fallback);

// Group 1 of `pattern` matched where it starts exactly at `pos` (not searched for further on);
// false (out untouched) when it does not match there or `pos` is beyond the text. Lookups find a
// fixed text with a plain search and match only the rest of their pattern from there, so that no
// page makes them rescan it from every position.
bool match_group_at(const std::string& text, std::size_t pos, const boost::regex& pattern,
                    std::string& out);

// The compiled form of a pattern built at run time (from a lookup key), compiled on first use and
// kept for the life of the process: parsers use a handful of keys, and matching a shared const
// regex is thread-safe.
const boost::regex& cached_pattern(const std::string& text);

// Replaces every decimal reference "&#NNN;" by the character NNN in UTF-8. References to NUL or
// another control character (C0, DEL, C1), to a surrogate or beyond U+10FFFF are dropped (titles
// become file names); anything that is not "&#", digits and ";" stays as text. Never throws.
std::string decode_numeric_entities(const std::string& text);

// GET of a thumbnail address taken from a page: no cookie, no "Connection" header, "http" only,
// at most max_thumbnail_size bytes. Null for an empty address, another scheme, a failed request
// or a longer body. Never throws.
thumbnail_ptr fetch_thumbnail(const std::string& url);

// What a probe learnt about a candidate stream.
struct stream_probe
{
    std::string content_type;         // the "Content-Type" containing "video"
    std::int64_t content_length = -1; // -1 when the reply gave none (or an unreadable one)
};

// HEAD of a candidate stream with the page's cookie (and referer / "Connection" value when not
// empty), read with parse_media_headers. True only when the reply names a video type. An
// address that does not parse, a failed request, an unreadable reply or a "Content-Length" that
// is not a plain number give false: one bad candidate never ends a parse. Never throws.
bool probe_stream(const std::string& url, const std::string& cookie, const std::string& referer,
                  const std::string& connection, stream_probe& out);

// GET of a page the parse cannot do without (no cookie sent): its body, and in `cookie` the
// cookie its reply sets. Throws url_parser::exception(1) when the page is not received.
std::string fetch_required_page(const std::string& url, const std::string& connection,
                                std::string& cookie);

// The same judgement on a raw reply header block that the caller fetched itself.
bool probe_from_headers(const std::string& raw_headers, stream_probe& out);

// Drops candidates whose content length equals one already kept; unknown lengths (-1) never
// count as equal. `seen` carries the kept lengths between calls.
bool is_duplicate_length(std::int64_t content_length, std::vector<std::int64_t>& seen);

// One list item: the url handle (address, probe result, cookie, empty fifth text) and the info
// handle with the given codes, container from the content type, width and height 0.
media_download_item make_stream_item(const std::string& url, const stream_probe& probe,
                                     const std::string& cookie, std::int32_t quality,
                                     std::int32_t video_codec, std::int32_t audio_codec,
                                     std::int64_t duration);

// The text itself when it is well-formed UTF-8; otherwise with every byte that is not replaced
// by U+FFFD.
std::string lenient_utf8(const std::string& text);

// Sets the wide and the UTF-8 title of a list body from page text. Bytes that are not UTF-8 are
// replaced (U+FFFD): a title never fails a parse.
void set_title(media_download_list::Impl& body, const std::string& utf8);

// Sorts by quality code, ascending, keeping the order of equal codes (so "the last among equal
// codes" is the last one in page order).
void sort_by_quality(std::vector<media_download_item>& items);

// count × unit_ms in 64 bits; 0 (unknown) for a negative count or a product beyond int64.
std::int64_t duration_ms(std::int64_t count, std::int64_t unit_ms);
// A millisecond duration as a list body stores it (32 bits); 0 when it does not fit.
std::int32_t list_duration(std::int64_t ms);

// Deepest nesting of JSON arrays and objects in `text` (brackets inside strings not counted).
std::size_t json_depth(const std::string& text);
// Reader nesting accepted from peers: the property-tree reader recurses once per level.
constexpr std::size_t max_json_depth = 512;
// read_json of `text` into `out`; throws std::runtime_error for nesting beyond max_json_depth
// (before the recursive reader sees it) and the reader's exceptions for malformed JSON.
void read_json_text(const std::string& text, boost::property_tree::ptree& out);

} // namespace downloader
} // namespace larkspire
