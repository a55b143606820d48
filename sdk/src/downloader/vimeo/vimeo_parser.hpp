#pragma once

// Vimeo clips: the page gives the clip id, the clip-information document gives the title, the
// length, the thumbnail and the signature that the stream addresses need.

#include <string>

#include "downloader/media_download_list.hpp"

namespace larkspire {
namespace downloader {
namespace vimeo {

// The site's web host: clip documents and streams are requested from it.
extern const char host[];

// Tries the clip id from the address first; when that attempt fails or finds no stream, tries
// again with the id from the page and lets that attempt's exceptions through.
media_download_list_ptr parse(const std::string& url);

// One attempt. Throws url_parser::exception (code 1) when the page or the clip document is not
// received or the document has no signature; an unreadable document throws what its reader
// throws.
media_download_list_ptr parse_clip(const std::string& url, bool id_from_url_first);

// The first run of digits after at most one run of non-digits; "" when none.
std::string find_clip_id_in_url(const std::string& url);
// The digits of the value attribute next to id="clip_id"; "" when none.
std::string find_clip_id_in_page(const std::string& page);

} // namespace vimeo
} // namespace downloader
} // namespace larkspire
