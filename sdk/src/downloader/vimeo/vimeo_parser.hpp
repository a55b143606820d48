#pragma once

// Vimeo clips: the page gives the clip id, the clip-information document gives the title, the
// length, the thumbnail and the signature that the stream addresses need.

#include <cstdint>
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

// What the clip-information document says of the clip; texts as UTF-8.
struct clip_document
{
    std::string thumbnail;    // thumbnail address; "" when none
    std::int32_t seconds = 0; // length; 0 when missing or not a number
    std::string caption;      // the title; "Unknown" when missing
    std::int32_t width = 0;   // 0 0 when the width does not read; height 0 alone when
    std::int32_t height = 0;  // only the height does not
    bool is_hd = false;       // an HD stream is offered
    std::string signature;    // both needed for the stream addresses; "" when missing
    std::string expires;
};

// Reads a clip-information document. Bytes that are not UTF-8 become U+FFFD. Throws
// std::runtime_error for a document nested too deeply or whose start tags hold a quote outside
// an attribute value, and what the XML reader throws for malformed XML.
clip_document read_clip_document(const std::string& xml);

// The first run of digits after at most one run of non-digits; "" when none.
std::string find_clip_id_in_url(const std::string& url);
// The digits of the value attribute next to id="clip_id"; "" when none.
std::string find_clip_id_in_page(const std::string& page);

} // namespace vimeo
} // namespace downloader
} // namespace larkspire
