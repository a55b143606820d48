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

} // namespace downloader
} // namespace larkspire
