#pragma once

// Reading reply header blocks: the header list, the media type test, cookies and byte ranges.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace larkspire {
namespace downloader {

// (name, value) pairs in the order of the header lines, exactly as received.
using header_list = std::vector<std::pair<std::string, std::string>>;

struct content_range
{
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint32_t total = 0;
};

// A Content-Range value read in 64 bits: "bytes first-last/total", where the total may be "*"
// (not known), or "bytes */total" as a reply to a range past the end gives it.
struct wide_content_range
{
    bool has_span = false; // first and last were given
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    bool has_total = false; // the total was a number
    std::uint64_t total = 0;
};

// Replaces `out` with the pairs of a raw header block.
void parse_headers(const std::string& block, header_list& out);

// The last "Content-Type" whose value contains "video" and the last "Content-Length" (-1 when
// absent or unreadable). True when a video type was found. Names compare exactly.
bool parse_media_headers(const header_list& headers, std::string& content_type,
                         std::int64_t& content_length);

// The "name=value" pair of every "Set-Cookie" header, joined by "; ". Never throws.
std::string make_cookie_header(const header_list& headers);

// "bytes first-last/total"; false (out untouched) when it does not match or a number does not
// fit in 32 bits.
bool parse_content_range(const std::string& value, content_range& out);
// The first "Content-Range" header of the list.
bool find_content_range(const header_list& headers, content_range& out);

// Either form of wide_content_range; false (out untouched) when the value has neither or a
// number does not fit in 63 bits.
bool parse_wide_content_range(const std::string& value, wide_content_range& out);
// The first Content-Range header of the list, its name in any case.
bool find_wide_content_range(const header_list& headers, wide_content_range& out);

} // namespace downloader
} // namespace larkspire
