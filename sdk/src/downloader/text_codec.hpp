#pragma once

// Text codecs the site parsers need for what pages embed.

#include <string>

namespace larkspire {
namespace downloader {

// "+" is a space; "%XX" with two hex digits is that byte; any other "%" stays as it is.
std::string url_decode(const std::string& text);
// Letters, digits and !'()*-._ stay; every other byte becomes "%XX" (upper case).
std::string url_encode(const std::string& text);
// Decodes &amp; &lt; &gt; &apos; &quot; in one pass: "&amp;lt;" gives "&lt;".
void xml_unescape(std::string& text);
// "\uXXXX" (exactly four hex digits) becomes the character in UTF-8; a surrogate pair written
// as two escapes becomes one character; a lone surrogate becomes "X". Anything else stays.
std::string unescape_unicode(const std::string& text);
// "\u" and six letters or digits: the number less 0x2500, so "\u00253A" is ":".
std::string unescape_unicode6(const std::string& text);

} // namespace downloader
} // namespace larkspire
