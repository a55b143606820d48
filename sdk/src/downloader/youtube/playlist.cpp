#include "downloader/youtube/playlist.hpp"

#include "downloader/page_fetch.hpp"
#include "downloader/parser_support.hpp"
#include "downloader/url_parser.hpp"
#include "downloader/youtube/page_helpers.hpp"
#include "text.hpp"

#include <urdl/http.hpp>
#include <urdl/istream.hpp>

#include <boost/make_shared.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/regex.hpp>

#include <iostream>

namespace larkspire {
namespace downloader {
namespace youtube {

std::vector<media_download_list_ptr> parse_playlist(const std::string& url)
{
    std::vector<media_download_list_ptr> lists;
    pre_parse_playlist(url, lists);
    return lists;
}

bool pre_parse_playlist(const std::string& url, std::vector<media_download_list_ptr>& lists)
{
    lists.clear();
    std::string headers, page;
    if (!download_page(url, headers, page, std::string(), std::string()))
        throw url_parser::exception(1);

    std::vector<std::string> ids;
    if (!parse_playlist_ids(page, ids)) {
        std::cerr << "[larkspire::downloader::youtube::pre_parse_playlist] : "
                     "parse_playlist_ids failed"
                  << std::endl;
        return false;
    }
    std::vector<playlist_entry> entries;
    if (!receive_youtube_info(default_user_agent, ids, entries)) {
        std::cerr << "[larkspire::downloader::youtube::pre_parse_playlist] : "
                     "receive_youtube_info failed"
                  << std::endl;
        return true;
    }
    for (const auto& entry : entries) {
        auto body = boost::make_shared<media_download_list::Impl>();
        body->title = entry.wtitle;
        body->title_utf8 = entry.title;
        body->duration = 0;
        body->page_url = watch_url(entry.encrypted_id);
        lists.push_back(boost::make_shared<media_download_list>(body, false));
    }
    return true;
}

bool parse_playlist_ids(const std::string& page, std::vector<std::string>& ids)
{
    // The ids of the first playlist bar: the nearest "data-video-ids" after its opening tag.
    // Both fixed texts are found with plain searches and only their short tails are matched as
    // patterns, so a page of bars without ids costs one pass, not one per bar.
    static const boost::regex bar_tail("([\\s]+id[\\s]*=[\\s]*\"playlist-bar\")");
    static const boost::regex ids_tail("[\\s]*=[\\s]*\"([^\"]+)\"");
    const std::string div = "<div", attribute = "data-video-ids";
    std::size_t bar_end = std::string::npos;
    std::string text;
    for (std::size_t at = page.find(div); at != std::string::npos; at = page.find(div, at + 1))
        if (match_group_at(page, at + div.size(), bar_tail, text)) {
            bar_end = at + div.size() + text.size();
            break;
        }
    bool found = false;
    std::string value;
    if (bar_end != std::string::npos)
        for (std::size_t at = page.find(attribute, bar_end); !found && at != std::string::npos;
             at = page.find(attribute, at + 1))
            found = match_group_at(page, at + attribute.size(), ids_tail, value);
    if (found) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = value.find(',', start);
            ids.push_back(value.substr(start, comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    return !ids.empty();
}

bool request_youtube_video_info(const std::string& user_agent,
                                const std::vector<std::string>& video_ids, std::string& reply)
{
    std::string content = "video_ids=";
    for (std::size_t i = 0; i < video_ids.size(); ++i) {
        if (i > 0)
            content += "%2C";
        content += video_ids[i];
    }
    const std::string url =
        std::string("http://") + host + "/video_info_ajax?action_get_videos_data=1&count=";
    return receive_youtube_info(url, std::string(), "application/x-www-form-urlencoded", user_agent,
                                content, reply);
}

bool read_youtube_info(const std::string& reply, std::vector<playlist_entry>& entries)
{
    // The reply goes to the JSON reader as it is: the reader decodes "\u" escapes itself
    // (surrogate pairs included), and decoding them first would turn an escaped quote or
    // backslash into one that breaks the JSON.
    try {
        boost::property_tree::ptree root;
        // The reader refuses bytes that are not UTF-8 outright: a title in another encoding
        // must cost its characters, not every entry of the reply.
        read_json_text(lenient_utf8(reply), root);
        std::vector<playlist_entry> found;
        for (const auto& child : root) {
            if (child.first != "data")
                continue;
            for (const auto& element : child.second) {
                playlist_entry entry;
                entry.username = element.second.get<std::string>("username", "");
                entry.encrypted_id = element.second.get<std::string>("encrypted_id", "");
                entry.title = element.second.get<std::string>("title", "");
                entry.wtitle = utf8_to_wide(entry.title);
                found.push_back(entry);
            }
        }
        entries.swap(found);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace youtube

bool receive_youtube_info(const std::string& user_agent, const std::vector<std::string>& video_ids,
                          std::vector<youtube::playlist_entry>& entries)
{
    std::string reply;
    if (!youtube::request_youtube_video_info(user_agent, video_ids, reply))
        return false;
    return youtube::read_youtube_info(reply, entries);
}

bool receive_youtube_info(const std::string& url, const std::string& connection,
                          const std::string& content_type, const std::string& user_agent,
                          const std::string& content, std::string& reply)
{
    urdl::istream is;
    is.set_option(urdl::http::request_method("POST"));
    is.set_option(urdl::http::connection_type(connection));
    is.set_option(urdl::http::request_content_type(content_type));
    is.set_option(urdl::http::user_agent(user_agent));
    is.set_option(urdl::http::request_content(content));
    is.open(urdl::url(url));
    if (!is) {
        std::cerr << "[larkspire::downloader::receive_youtube_info] unable to open URL: "
                  << is.error().message() << std::endl;
        return false;
    }
    std::string body;
    char block[4096];
    for (;;) {
        std::streamsize got = 0;
        try {
            // Straight from the buffer: istream::read drops a block cut by a failing refill.
            got = is.rdbuf()->sgetn(block, sizeof block);
        } catch (const std::exception&) {
            break;
        }
        if (got <= 0)
            break;
        body.append(block, static_cast<std::size_t>(got));
    }
    // A reply cut short is not a reply: its JSON could still read as a shorter list.
    if (is.rdbuf()->error()) {
        std::cerr << "[larkspire::downloader::receive_youtube_info] incomplete reply: "
                  << is.rdbuf()->error().message() << std::endl;
        return false;
    }
    reply.swap(body);
    return true;
}

} // namespace downloader
} // namespace larkspire
