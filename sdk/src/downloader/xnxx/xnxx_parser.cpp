#include "downloader/xnxx/xnxx_parser.hpp"

#include "downloader/http_headers.hpp"
#include "downloader/media_format.hpp"
#include "downloader/page_fetch.hpp"
#include "downloader/parser_support.hpp"
#include "downloader/text_codec.hpp"
#include "downloader/url_parser.hpp"
#include "text.hpp"

#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>
#include <boost/regex.hpp>

#include <cstdint>
#include <exception>

namespace larkspire {
namespace downloader {
namespace xnxx {

namespace {

// The probe reads the reply headers and this much of the stream, no more.
const std::uint32_t probe_bytes = 8000;

// The stream's type and length from the headers of a short GET. Whether the GET itself
// succeeded does not matter: a failed one leaves no headers and so no video type.
bool probe_stream_by_get(const std::string& address, const std::string& cookie, stream_probe& out)
{
    try {
        std::string raw, ignored;
        download_bytes(address, raw, ignored, cookie, std::string(), probe_bytes);
        return probe_from_headers(raw, out);
    } catch (const std::exception&) {
        return false; // an address that does not parse drops this stream, not the page
    }
}

} // namespace

std::string find_flv_url(const std::string& page)
{
    static const boost::regex flv("flv_url=(http[^&]*)&amp;");
    return find_group_or(page, flv, std::string());
}

std::string find_big_thumbnail(const std::string& page)
{
    static const boost::regex thumb("url_bigthumb=(http[^&]*)&amp;");
    return find_group_or(page, thumb, std::string());
}

std::string find_minutes(const std::string& page)
{
    static const boost::regex minutes("([\\d]+)\\s+min");
    return find_group_or(page, minutes, std::string());
}

std::string find_title(const std::string& page)
{
    // "<title>", blanks, the title, then "-", blanks and "XNXX.COM" just before the next "<"; the
    // title keeps any blanks before the "-". Read with plain scans: as a backtracking pattern a
    // long run of blanks cost time quadratic in its length.
    const std::string open = "<title>", site = "XNXX.COM";
    for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
        const std::size_t start = at + open.size();
        const std::size_t end = page.find('<', start);
        if (end == std::string::npos)
            break;
        if (end - start < site.size() + 1 ||
            page.compare(end - site.size(), site.size(), site) != 0)
            continue;
        std::size_t dash = end - site.size();
        while (dash > start && is_ascii_space(page[dash - 1]))
            --dash;
        if (dash == start || page[dash - 1] != '-')
            continue;
        --dash;
        std::size_t first = start;
        while (first < dash && is_ascii_space(page[first]))
            ++first;
        return page.substr(first, dash - first);
    }
    return std::string();
}

media_download_list_ptr parse(const std::string& url)
{
    std::string cookie;
    const std::string page = fetch_required_page(url, "Keep-Alive", cookie);

    const std::string stream = url_decode(find_flv_url(page));
    const std::string thumbnail = url_decode(find_big_thumbnail(page));
    std::string title = find_title(page);
    xml_unescape(title);

    std::int32_t minutes = 0;
    if (!boost::conversion::try_lexical_convert(find_minutes(page), minutes))
        minutes = 0;

    auto body = boost::make_shared<media_download_list::Impl>();
    body->page_url = url;
    set_title(*body, title);
    body->duration = list_duration(duration_ms(minutes, 60000));
    body->thumbnail = fetch_thumbnail(thumbnail);

    stream_probe probe;
    if (!stream.empty() && probe_stream_by_get(stream, cookie, probe)) {
        // The list holds the length; the stream record carries none.
        body->items.push_back(
            make_stream_item(stream, probe, cookie, quality_from_height(0), 1, 1, 0));
    }
    return boost::make_shared<media_download_list>(body, true);
}

} // namespace xnxx
} // namespace downloader
} // namespace larkspire
