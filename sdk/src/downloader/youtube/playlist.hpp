#pragma once

// A YouTube playlist page into one unresolved list per video: the ids come from the page, the
// titles from one POST to the site's video information endpoint.

#include <string>
#include <vector>

#include "downloader/media_download_list.hpp"

namespace larkspire {
namespace downloader {
namespace youtube {

// One video of the information reply.
struct playlist_entry
{
    std::string username;
    std::string encrypted_id;
    std::string title; // UTF-8
    std::wstring wtitle;
};

// The playlist's lists (possibly none). Throws url_parser::exception (code 1) when the page
// cannot be read.
std::vector<media_download_list_ptr> parse_playlist(const std::string& url);
// Clears and fills `lists`; false only when the page names no playlist ids.
bool pre_parse_playlist(const std::string& url, std::vector<media_download_list_ptr>& lists);
// Appends the ids of the playlist bar (empty pieces included); true when `ids` is not empty.
bool parse_playlist_ids(const std::string& page, std::vector<std::string>& ids);
// POSTs the ids to the information endpoint; the reply body in `reply`.
bool request_youtube_video_info(const std::string& user_agent,
                                const std::vector<std::string>& video_ids, std::string& reply);
// The entries of an information reply ({"data": [{"encrypted_id", "title", "username"}, ...]});
// false (entries untouched) for malformed or too deeply nested JSON or a title that is not UTF-8.
bool read_youtube_info(const std::string& reply, std::vector<playlist_entry>& entries);

} // namespace youtube

// The request and the reading of its reply; on success `entries` is replaced.
bool receive_youtube_info(const std::string& user_agent, const std::vector<std::string>& video_ids,
                          std::vector<youtube::playlist_entry>& entries);
// One POST of `content`; false (with a line on standard error) when the request fails or the
// body arrives incomplete.
bool receive_youtube_info(const std::string& url, const std::string& connection,
                          const std::string& content_type, const std::string& user_agent,
                          const std::string& content, std::string& reply);

} // namespace downloader
} // namespace larkspire
