#pragma once

// Facebook video pages: the page passes its video parameters as ("key", "value") pairs.

#include <string>

#include "downloader/media_download_list.hpp"

namespace larkspire {
namespace downloader {
namespace facebook {

// Parses the page at `url` (an "https://" address is fetched over "http://" and kept as it is
// in the list) into a resolved list with at most two streams, the high-quality one (quality 5)
// before the low-quality one (quality 6). The duration is "video_length" as the page gives it,
// not scaled. Throws url_parser::exception (code 1) when the page is not received.
media_download_list_ptr parse(const std::string& url);

// The value paired with "key" in `page` ("key", "value"); "" when none.
std::string find_pair_value(const std::string& page, const std::string& key);

// The title from its escaped page form: the "\u00XXXX" escapes undone, then "+" read as a
// space. Escaped percent signs ("\u0025XX") that together spell UTF-8 are read as those bytes;
// otherwise each escape is the character it names.
std::string unescape_title(const std::string& value);

} // namespace facebook
} // namespace downloader
} // namespace larkspire
