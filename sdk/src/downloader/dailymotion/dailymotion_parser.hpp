#pragma once

// Dailymotion video pages: everything comes from the URL-encoded "sequence" text the page hands
// its player; the player file named in SWFObject(...) is the referer of the stream probes.

#include <string>

#include "downloader/media_download_list.hpp"

namespace larkspire {
namespace downloader {
namespace dailymotion {

// The site's web host; it appears only in the referer of the probes.
extern const char host[];

// Parses the page at `url` into a resolved list with at most two streams, the high-quality one
// (quality 5) before the standard one (quality 6). Throws url_parser::exception (code 1) when
// the page is not received.
media_download_list_ptr parse(const std::string& url);

// The page's "sequence" value, URL-decoded; "" when none.
std::string find_sequence(const std::string& page);
// The first argument of the page's SWFObject(...) call; "" when none.
std::string find_swf_path(const std::string& page);
// The digits of "key": 123 in `text`; "" when none.
std::string find_json_number(const std::string& text, const std::string& key);
// The text of "key": "text" in `text` (no escapes interpreted); "" when none.
std::string find_json_string(const std::string& text, const std::string& key);
// Every "\/" becomes "/".
void unescape_slashes(std::string& text);

} // namespace dailymotion
} // namespace downloader
} // namespace larkspire
