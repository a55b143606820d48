#include "downloader/megavideo/megavideo_parser.hpp"

#include "downloader/http_headers.hpp"
#include "downloader/megavideo/link_decoder.hpp"
#include "downloader/page_fetch.hpp"
#include "downloader/parser_support.hpp"
#include "downloader/text_codec.hpp"
#include "downloader/url_parser.hpp"
#include "text.hpp"

#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>
#include <boost/regex.hpp>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <iterator>

namespace larkspire {
namespace downloader {
namespace megavideo {

const char web_host[] = "www.megavideo.com";
const char media_domain[] = ".megavideo.com";

namespace {

// Milliseconds from the video-information answer; 0 when it cannot be had.
std::int32_t fetch_duration(const std::string& video_id, const std::string& cookie)
{
    try {
        std::string headers, answer;
        // The id comes from the page: encoded, it can only ever be the value of "v".
        if (!download_page(std::string("http://") + web_host +
                               "/xml/videolink.php?v=" + url_encode(video_id),
                           headers, answer, cookie, std::string()))
            return 0;
        std::int32_t seconds = 0;
        if (!boost::conversion::try_lexical_convert(find_attribute(answer, "runtime"), seconds))
            return 0;
        return list_duration(duration_ms(seconds, 1000));
    } catch (const std::exception&) {
        return 0;
    }
}

// One stream of the page: the names of its variables and its fixed quality code.
struct stream_vars
{
    const char* link;
    const char* key1;
    const char* key2;
    const char* server;
    std::int32_t quality;
};

const stream_vars sd_vars{"un", "k1", "k2", "s", 6};
const stream_vars hd_vars{"hd_un", "hd_k1", "hd_k2", "hd_s", 4};

// The stream's address; "" when the page has no link for it or names no usable server.
std::string stream_address(const std::string& page, const stream_vars& vars)
{
    const std::string link = find_flashvar(page, vars.link);
    if (link.empty())
        return std::string();
    const std::string server = find_flashvar(page, vars.server);
    if (!is_server_value(server))
        return std::string();
    return "http://www" + server + media_domain + "/files/" +
           decrypt_link(link, find_flashvar(page, vars.key1), find_flashvar(page, vars.key2)) + "/";
}

} // namespace

std::string find_flashvar(const std::string& text, const std::string& name)
{
    const boost::regex pattern("flashvars\\s*\\.\\s*" + name + "\\s*=\\s*\"([^\"]+)\"");
    return find_group_or(text, pattern, std::string());
}

std::string find_attribute(const std::string& text, const std::string& name)
{
    const boost::regex pattern(name + "\\s*=\\s*\"([^\"]+)\"");
    return find_group_or(text, pattern, std::string());
}

bool is_server_value(const std::string& value)
{
    return !value.empty() &&
           std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

media_download_list_ptr parse(const std::string& url)
{
    std::string cookie;
    const std::string page = fetch_required_page(url, std::string(), cookie);

    auto body = boost::make_shared<media_download_list::Impl>();
    body->page_url = url;
    body->duration = fetch_duration(find_flashvar(page, "v"), cookie);

    std::string title = find_flashvar(page, "title");
    std::replace(title.begin(), title.end(), '+', ' ');
    set_title(*body, title);
    // Nothing shows a thumbnail of this site: an empty one, never null.
    body->thumbnail = boost::make_shared<std::vector<unsigned char>>();

    // HD is decoded first (a script download happens there), SD is probed first.
    struct candidate
    {
        const stream_vars* vars;
        std::string address;
    } candidates[] = {{&sd_vars, std::string()}, {&hd_vars, std::string()}};
    for (auto c = std::rbegin(candidates); c != std::rend(candidates); ++c) {
        try {
            c->address = stream_address(page, *c->vars);
        } catch (const std::exception&) {
            c->address.clear(); // this stream only
        }
    }
    for (const auto& c : candidates) {
        if (c.address.empty())
            continue;
        try {
            stream_probe probe;
            if (!probe_stream(c.address, cookie, std::string(), "keep-alive", probe))
                continue;
            body->items.push_back(
                make_stream_item(c.address, probe, cookie, c.vars->quality, 2, 2, body->duration));
        } catch (const std::exception&) {
            // One bad candidate drops only itself.
        }
    }
    sort_by_quality(body->items);
    return boost::make_shared<media_download_list>(body, true);
}

} // namespace megavideo
} // namespace downloader
} // namespace larkspire
