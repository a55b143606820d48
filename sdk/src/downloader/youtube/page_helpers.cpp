#include "downloader/youtube/page_helpers.hpp"

#include "downloader/text_codec.hpp"

#include <boost/algorithm/string/replace.hpp>

namespace larkspire {
namespace downloader {
namespace youtube {

const char host[] = "www.youtube.com";

namespace {

// A key lookup is the key in double quotes followed by a tail; with the player configuration it
// counts only after the marker "'PLAYER_CONFIG'", a colon and an opening brace, and then the last
// such key in the rest of the page wins, as a greedy ".*" between them would pick. Each fixed
// text is found with a plain search and only the short tails are matched as patterns, so every
// lookup costs time linear in the page, whatever the page repeats.
const char config_marker[] = "'PLAYER_CONFIG'";
const boost::regex config_marker_tail("(\\s*:\\s*[\\{])");
const boost::regex string_tail("\\s*:\\s*\"([^\"]*)\"");
const boost::regex digits_tail("\\s*:\\s*([\\d]*)");

// Where the player configuration's keys may start: just after the brace of the first complete
// marker; npos when there is none.
std::size_t config_start(const std::string& page)
{
    std::string brace;
    for (std::size_t at = page.find(config_marker); at != std::string::npos;
         at = page.find(config_marker, at + 1)) {
        const std::size_t end = at + sizeof config_marker - 1;
        if (match_group_at(page, end, config_marker_tail, brace))
            return end + brace.size();
    }
    return std::string::npos;
}

std::string quoted(const std::string& key)
{
    return "\"" + key + "\"";
}

// The last key after the configuration's marker whose tail matches.
bool find_in_config(const std::string& page, const std::string& key, const boost::regex& tail,
                    std::string& out)
{
    const std::size_t start = config_start(page);
    if (start == std::string::npos)
        return false;
    const std::string needle = quoted(key);
    for (std::size_t at = page.rfind(needle); at != std::string::npos && at >= start;
         at = at == 0 ? std::string::npos : page.rfind(needle, at - 1))
        if (match_group_at(page, at + needle.size(), tail, out))
            return true;
    return false;
}

// The first key in the page whose tail matches.
bool find_anywhere(const std::string& page, const std::string& key, const boost::regex& tail,
                   std::string& out)
{
    const std::string needle = quoted(key);
    for (std::size_t at = page.find(needle); at != std::string::npos;
         at = page.find(needle, at + 1))
        if (match_group_at(page, at + needle.size(), tail, out))
            return true;
    return false;
}

} // namespace

std::string watch_url(const std::string& video_id)
{
    return std::string("http://") + host + "/watch?v=" + video_id;
}

std::string embed_url(const std::string& video_id)
{
    return std::string("http://") + host + "/embed/" + video_id;
}

std::string video_info_url(const std::string& video_id, const std::string& query_tail)
{
    return std::string("http://") + host + "/get_video_info?video_id=" + url_encode(video_id) +
           query_tail;
}

bool find_player_config_string(const std::string& page, const std::string& key, std::string& out)
{
    return find_in_config(page, key, string_tail, out);
}

bool find_json_string(const std::string& page, const std::string& key, std::string& out)
{
    return find_anywhere(page, key, string_tail, out);
}

bool find_config_string(const std::string& page, const std::string& key, std::string& out)
{
    return find_player_config_string(page, key, out) || find_json_string(page, key, out);
}

bool find_player_config_number(const std::string& page, const std::string& key, std::string& out)
{
    return find_in_config(page, key, digits_tail, out);
}

bool find_json_number(const std::string& page, const std::string& key, std::string& out)
{
    return find_anywhere(page, key, digits_tail, out);
}

bool find_config_number(const std::string& page, const std::string& key, std::string& out)
{
    return find_player_config_number(page, key, out) || find_json_number(page, key, out);
}

std::string get_video_id(const std::string& page)
{
    std::string id;
    return find_config_string(page, "video_id", id) ? id : std::string();
}

std::string get_t_param(const std::string& page)
{
    std::string t;
    return find_config_string(page, "t", t) ? t : std::string();
}

std::int64_t get_length_seconds(const std::string& page)
{
    std::string digits;
    find_config_number(page, "length_seconds", digits);
    if (digits.empty())
        return 0;
    std::int64_t seconds = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        if (seconds > (INT64_MAX - (c - '0')) / 10)
            return 0;
        seconds = seconds * 10 + (c - '0');
    }
    return seconds;
}

bool get_iurl(const std::string& page, std::string& out)
{
    std::string value;
    if (!find_config_string(page, "iurl", value))
        return false;
    boost::algorithm::replace_all(value, "\\/", "/");
    out = value;
    return true;
}

bool find_video_id(const std::string& page, std::string& out)
{
    return find_json_string(page, "video_id", out);
}

bool find_watch_id(const std::string& page, std::string& out)
{
    static const boost::regex watch("watch\\?v=([^\"&\\s\\\\]+)");
    return find_group(page, watch, out) || find_video_id(page, out);
}

bool find_meta_title(const std::string& page, std::string& out)
{
    static const boost::regex meta(
        "<meta[\\s]+name[\\s]*=[\\s]*\"title\"[\\s]+content[\\s]*=[\\s]*\"([^\"]*)\"");
    return find_group(page, meta, out);
}

bool find_og_image(const std::string& page, std::string& out)
{
    static const boost::regex og(
        "<meta[\\s]+property[\\s]*=[\\s]*\"og:image\"[\\s]+content[\\s]*=[\\s]*\"([^\"]*)\"");
    return find_group(page, og, out);
}

void get_title(const std::string& page, std::string& title)
{
    std::string value;
    if (!find_meta_title(page, value) && !find_config_string(page, "title", value))
        return;
    value = decode_numeric_entities(value);
    xml_unescape(value);
    title = value;
}

std::string decode_numeric_entities(const std::string& text)
{
    return larkspire::downloader::decode_numeric_entities(text);
}

std::string get_thumbnail_url(const std::string& page)
{
    std::string url;
    if (find_og_image(page, url) || get_iurl(page, url))
        return url;
    return std::string();
}

thumbnail_ptr download_data(const std::string& url)
{
    return fetch_thumbnail(url);
}

thumbnail_ptr download_thumbnail(const std::string& page)
{
    return download_data(get_thumbnail_url(page));
}

} // namespace youtube
} // namespace downloader
} // namespace larkspire
