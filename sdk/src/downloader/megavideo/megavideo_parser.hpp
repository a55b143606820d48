#pragma once

// Megavideo video pages: the page's player variables give the title, the video id and, for the
// standard and the high-definition stream, a coded link with its two keys and the number of the
// media server. The links are decoded by the link script (see link_decoder.hpp); the length
// comes from the site's video-information answer.

#include <string>

#include "downloader/media_download_list.hpp"

namespace larkspire {
namespace downloader {
namespace megavideo {

// The site's web host (video information) and the domain of its media hosts, which are "www",
// the server number and this domain.
extern const char web_host[];
extern const char media_domain[];

// At most two streams, the HD one (quality 4) before the SD one (quality 6). Throws
// url_parser::exception (code 1) when the page is not received; every other failure only drops
// what it concerns: the length, or one stream.
media_download_list_ptr parse(const std::string& url);

// The quoted value of "flashvars.<name> = "..."" in a page; "" when there is none.
std::string find_flashvar(const std::string& text, const std::string& name);
// The quoted value of "<name>="..."" in a video-information answer; "" when there is none.
std::string find_attribute(const std::string& text, const std::string& name);

// True for a server number the page may put into a media host name: decimal digits only, so
// the text can never name another host, a port or a path.
bool is_server_value(const std::string& value);

} // namespace megavideo
} // namespace downloader
} // namespace larkspire
