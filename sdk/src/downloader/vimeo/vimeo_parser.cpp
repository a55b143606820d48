#include "downloader/vimeo/vimeo_parser.hpp"

#include "downloader/http_headers.hpp"
#include "downloader/page_fetch.hpp"
#include "downloader/parser_support.hpp"
#include "downloader/url_parser.hpp"
#include "text.hpp"

#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <boost/regex.hpp>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <exception>
#include <sstream>
#include <stdexcept>

namespace larkspire {
namespace downloader {
namespace vimeo {

const char host[] = "vimeo.com";

namespace {

typedef boost::property_tree::wptree document;

// A character reference can name a code point that UTF-8 cannot hold; it reads as U+FFFD, so a
// number or signature holding one is simply unusable.
std::string read_text(const document& doc, const wchar_t* path, const wchar_t* fallback)
{
    return wide_to_utf8_lenient(doc.get<std::wstring>(path, fallback));
}

bool read_int(const std::string& text, std::int32_t& out)
{
    return boost::conversion::try_lexical_convert(text, out);
}

// Element nesting accepted in a clip document: the XML reader recurses once per level, and a
// document of a few hundred kilobytes of opening tags would exhaust the thread's stack.
const std::size_t max_document_depth = 512;

// What element_depth gives for a start tag it cannot follow as the reader would.
const std::size_t unreadable_depth = static_cast<std::size_t>(-1);

// Deepest element nesting of `xml`, or unreadable_depth. Comments, CDATA sections, declarations and
// quoted attribute values are skipped, so their text cannot hide opening tags from the count.
std::size_t element_depth(const std::wstring& xml)
{
    std::size_t depth = 0, deepest = 0;
    const auto skip_past = [&xml](std::size_t from, const wchar_t* end) {
        const std::size_t at = xml.find(end, from);
        return at == std::wstring::npos ? xml.size() : at + std::wcslen(end);
    };
    for (std::size_t i = 0; i < xml.size();) {
        if (xml[i] != L'<') {
            ++i;
        } else if (xml.compare(i, 4, L"<!--") == 0) {
            i = skip_past(i + 4, L"-->");
        } else if (xml.compare(i, 9, L"<![CDATA[") == 0) {
            i = skip_past(i + 9, L"]]>");
        } else if (xml.compare(i, 2, L"<?") == 0 || xml.compare(i, 2, L"<!") == 0) {
            i = skip_past(i + 2, L">");
        } else if (xml.compare(i, 2, L"</") == 0) {
            if (depth > 0)
                --depth;
            i = skip_past(i + 2, L">");
        } else {
            // An opening tag: find its end outside quoted attribute values. A quote opens a
            // value only after '=', as for the XML reader; a quote anywhere else would hide the
            // tags up to the next quote from this count but not from the reader, so it is
            // refused.
            wchar_t quote = 0;
            bool after_equals = false;
            std::size_t j = i + 1;
            for (; j < xml.size(); ++j) {
                const wchar_t c = xml[j];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == L'"' || c == L'\'') {
                    if (!after_equals)
                        return unreadable_depth;
                    quote = c;
                    after_equals = false;
                } else if (c == L'>') {
                    break;
                } else if (c == L'=') {
                    after_equals = true;
                } else if (c != L' ' && c != L'\t' && c != L'\r' && c != L'\n') {
                    after_equals = false;
                }
            }
            const bool empty_element = j < xml.size() && xml[j - 1] == L'/';
            if (!empty_element)
                deepest = std::max(deepest, ++depth);
            i = j + 1;
        }
    }
    return deepest;
}

std::string fetch_document(const std::string& clip_id, const std::string& cookie)
{
    std::string headers, xml;
    if (!download_page(std::string("http://") + host + "/moogaloop/load/clip:" + clip_id, headers,
                       xml, cookie, "Keep-Alive"))
        throw url_parser::exception(1);
    return xml;
}

} // namespace

clip_document read_clip_document(const std::string& xml)
{
    // A caption in another encoding must not cost the whole clip: bad bytes become U+FFFD.
    const std::wstring text = utf8_to_wide_lenient(xml);
    if (element_depth(text) > max_document_depth)
        throw std::runtime_error("clip document nested too deeply or unreadable");
    std::wistringstream in(text);
    document doc;
    boost::property_tree::read_xml(in, doc);

    clip_document clip;
    clip.thumbnail = read_text(doc, L"xml.video.thumbnail", L"");
    if (!read_int(read_text(doc, L"xml.video.duration", L"0"), clip.seconds))
        clip.seconds = 0;
    clip.caption = read_text(doc, L"xml.video.caption", L"Unknown");
    // A height that does not read leaves the width as read; a width that does not read makes
    // the size unknown.
    if (!read_int(read_text(doc, L"xml.video.width", L"0"), clip.width)) {
        clip.width = 0;
        clip.height = 0;
    } else if (!read_int(read_text(doc, L"xml.video.height", L"0"), clip.height)) {
        clip.height = 0;
    }
    clip.is_hd = read_text(doc, L"xml.video.isHD", L"0") != "0";
    clip.signature = read_text(doc, L"xml.request_signature", L"");
    clip.expires = read_text(doc, L"xml.request_signature_expires", L"");
    return clip;
}

std::string find_clip_id_in_url(const std::string& url)
{
    static const boost::regex id("[^\\d]+([\\d]+)");
    return find_group_or(url, id, std::string());
}

std::string find_clip_id_in_page(const std::string& page)
{
    static const boost::regex value_first("value\\s*=\\s*\"([\\d]+)\"\\s+id=\\s*\"clip_id\"");
    static const boost::regex id_first("id=\\s*\"clip_id\"\\s+value\\s*=\\s*\"([\\d]+)\"");
    std::string id;
    if (find_group(page, value_first, id) || find_group(page, id_first, id))
        return id;
    return std::string();
}

media_download_list_ptr parse(const std::string& url)
{
    try {
        media_download_list_ptr list = parse_clip(url, true);
        if (list && list->size() > 0)
            return list;
    } catch (const std::exception&) {
        // The address may hold other digits than the clip id: the page knows better.
    }
    return parse_clip(url, false);
}

media_download_list_ptr parse_clip(const std::string& url, bool id_from_url_first)
{
    std::string clip_id = id_from_url_first ? find_clip_id_in_url(url) : std::string();
    std::string cookie;
    const std::string page = fetch_required_page(url, "Keep-Alive", cookie);
    if (clip_id.empty())
        clip_id = find_clip_id_in_page(page);

    const clip_document clip = read_clip_document(fetch_document(clip_id, cookie));
    auto body = boost::make_shared<media_download_list::Impl>();
    body->page_url = url;

    body->thumbnail = fetch_thumbnail(clip.thumbnail);
    body->duration = list_duration(duration_ms(clip.seconds, 1000));
    set_title(*body, clip.caption);

    if (clip.signature.empty() || clip.expires.empty())
        throw url_parser::exception(1);
    const std::string play = std::string("http://") + host + "/moogaloop/play/clip:" + clip_id +
                             "/" + clip.signature + "/" + clip.expires;

    const struct
    {
        const char* query;
        std::int32_t quality;
        bool wanted;
    } candidates[] = {
        {"/?q=sd&type=local&embed_location=", 6, true},
        {"/?q=hd&type=local&embed_location=", 4, clip.is_hd},
    };
    for (const auto& c : candidates) {
        if (!c.wanted)
            continue;
        const std::string address = play + c.query;
        stream_probe probe;
        if (!probe_stream(address, cookie, std::string(), std::string(), probe))
            continue;
        media_download_item item =
            make_stream_item(address, probe, cookie, c.quality, 2, 2, body->duration);
        if (c.quality == 4) {
            item.info->width = clip.width;
            item.info->height = clip.height;
        }
        body->items.push_back(item);
    }
    sort_by_quality(body->items);
    return boost::make_shared<media_download_list>(body, true);
}

} // namespace vimeo
} // namespace downloader
} // namespace larkspire
