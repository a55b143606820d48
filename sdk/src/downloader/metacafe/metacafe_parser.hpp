#pragma once

// Metacafe video pages: the standard and the high-definition MP4 stream named by the page's
// player data.

#include <string>

#include "downloader/media_download_list.hpp"

namespace larkspire {
namespace downloader {
namespace metacafe {

// Parses the page at `url` into a resolved list with at most two streams, the high-definition
// one (quality 4) before the standard one (quality 6). Throws url_parser::exception (code 1)
// when the page is not received.
media_download_list_ptr parse(const std::string& url);

// The value of the first "key": "value" in `page` (no escapes interpreted); false when absent.
bool find_json_string(const std::string& page, const std::string& key, std::string& out);

} // namespace metacafe
} // namespace downloader
} // namespace larkspire
