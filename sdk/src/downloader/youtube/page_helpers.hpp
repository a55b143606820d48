#pragma once

// Lookups of single values in YouTube's HTML pages, the site's addresses and the thumbnail.

#include <cstdint>
#include <string>

#include "downloader/parser_support.hpp"

namespace larkspire {
namespace downloader {
namespace youtube {

// The site's main web host; every address this parser builds is on it.
extern const char host[];

// "http://HOST/watch?v=<id>"
std::string watch_url(const std::string& video_id);
// "http://HOST/embed/<id>"
std::string embed_url(const std::string& video_id);
// "http://HOST/get_video_info?video_id=<url_encode(id)>" followed by `query_tail`.
std::string video_info_url(const std::string& video_id, const std::string& query_tail);

// Values of a key in the player configuration ('PLAYER_CONFIG': { ... the last occurrence of
// the key after that marker) or anywhere in the page's JSON (the first occurrence). The string
// form takes the text between the quotes after the colon; the number form the run of digits,
// possibly empty (a quoted number is found with an empty value).
bool find_player_config_string(const std::string& page, const std::string& key, std::string& out);
bool find_json_string(const std::string& page, const std::string& key, std::string& out);
bool find_config_string(const std::string& page, const std::string& key, std::string& out);
bool find_player_config_number(const std::string& page, const std::string& key, std::string& out);
bool find_json_number(const std::string& page, const std::string& key, std::string& out);
bool find_config_number(const std::string& page, const std::string& key, std::string& out);

std::string get_video_id(const std::string& page); // "" when absent
std::string get_t_param(const std::string& page);  // "" when absent
// "length_seconds" as a whole number; 0 when absent, empty, not all digits or beyond int64.
std::int64_t get_length_seconds(const std::string& page);
// "iurl" with every "\/" made "/".
bool get_iurl(const std::string& page, std::string& out);
bool find_video_id(const std::string& page, std::string& out);
// The first "watch?v=<id>" in the page, else find_video_id.
bool find_watch_id(const std::string& page, std::string& out);
bool find_meta_title(const std::string& page, std::string& out);
bool find_og_image(const std::string& page, std::string& out);
// The meta title, else the configuration's "title", with numeric then named references
// decoded; `title` stays as it is when neither is found.
void get_title(const std::string& page, std::string& title);
// See larkspire::downloader::decode_numeric_entities.
std::string decode_numeric_entities(const std::string& text);
// og:image, else iurl, else "".
std::string get_thumbnail_url(const std::string& page);
// The thumbnail bytes (http only, bounded); null for an empty address or any failure.
thumbnail_ptr download_data(const std::string& url);
thumbnail_ptr download_thumbnail(const std::string& page);

} // namespace youtube
} // namespace downloader
} // namespace larkspire
