#pragma once

// Titles as the site parsers store them. A title is only a display name and the base of a file
// name, so a page that sends bytes that are not UTF-8 still gets a title instead of failing.

#include <string>

#include "downloader/media_download_list.hpp"

namespace larkspire {
namespace downloader {

// UTF-8 to wide text; every byte that does not start a well-formed sequence becomes U+FFFD.
std::wstring utf8_to_wide_lenient(const std::string& utf8);
// Wide text to UTF-8; every unit that is not a Unicode scalar value becomes U+FFFD.
std::string wide_to_utf8_lenient(const std::wstring& wide);
// True when the bytes are well-formed UTF-8.
bool is_utf8(const std::string& text);

// Sets the wide title and the UTF-8 title of a list body from page text.
void set_title(media_download_list::Impl& body, const std::string& utf8);

} // namespace downloader
} // namespace larkspire
