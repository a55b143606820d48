#pragma once

// XNXX video pages: the one FLV stream named by the page's player parameters.

#include <string>

#include "downloader/media_download_list.hpp"

namespace larkspire {
namespace downloader {
namespace xnxx {

// Parses the page at `url` into a resolved list with at most one stream (quality code 1: the
// page tells nothing about the picture size). Throws url_parser::exception (code 1) when the
// page is not received.
media_download_list_ptr parse(const std::string& url);

// Page lookups; each gives "" when the page does not have the value.
std::string find_flv_url(const std::string& page);       // still percent-encoded
std::string find_big_thumbnail(const std::string& page); // still percent-encoded
std::string find_minutes(const std::string& page);
std::string find_title(const std::string& page); // entities not decoded

} // namespace xnxx
} // namespace downloader
} // namespace larkspire
