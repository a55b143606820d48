#pragma once

// One YouTube video page (watch, embed or any page naming a video id) into a resolved list:
// title, length, thumbnail and every stream that answers as video.

#include <cstdint>
#include <string>
#include <vector>

#include "downloader/media_download_list.hpp"

namespace larkspire {
namespace downloader {
namespace youtube {

// Throws url_parser::exception (code 1) when the last attempt cannot read a page it needs.
media_download_list_ptr parse(const std::string& url);

// Tries the watch page, then the watch address of the id the page names, then the embed address
// of that id; an embed address is read only as an embed page.
media_download_list::impl_ptr parse_video(const std::string& url);

// Contains "/embed/" and not "player_embedded".
bool is_embedded_url(const std::string& url);

// One attempt each; url_parser::exception (code 1) when the page or the info request fails.
media_download_list::impl_ptr parse_watch_page(const std::string& url);
media_download_list::impl_ptr parse_embedded(const std::string& url);
media_download_list::impl_ptr parse_via_watch_id(const std::string& url);
media_download_list::impl_ptr parse_via_embed_id(const std::string& url);

// Stream maps of the info reply; `urls[i]` belongs to `itags[i]`.
void parse_format_maps(const std::string& info, std::vector<std::string>& urls,
                       std::vector<int>& itags);
void parse_url_encoded_fmt_stream_map(const std::string& info, std::vector<std::string>& urls,
                                      std::vector<int>& itags);
void split_stream_map(const std::string& map, std::vector<std::string>& urls,
                      std::vector<int>& itags);
void parse_fmt_url_map(const std::string& info, std::vector<std::string>& urls,
                       std::vector<int>& itags);
void split_fmt_url_map(const std::string& map, std::vector<std::string>& urls,
                       std::vector<int>& itags);
// Removes a final "," and digits (the next entry's itag); anything else stays.
std::string strip_trailing_number(const std::string& text);

// Codes of a format number; every output is 1 for a number outside the table.
void itag_format(int itag, int& quality, int& container, int& video_codec, int& audio_codec);

} // namespace youtube
} // namespace downloader
} // namespace larkspire
