#include "downloader/http_headers.hpp"

#include "text.hpp"
#include "urdl/detail/http_parse.hpp"

#include <boost/regex.hpp>

#include <algorithm>
#include <limits>

namespace larkspire {
namespace downloader {

namespace {

// A whole unsigned decimal number of at most `max`; false for anything else.
template <typename T> bool to_unsigned(const std::string& s, T& out)
{
    if (s.empty())
        return false;
    std::uint64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        const unsigned digit = static_cast<unsigned>(c - '0');
        if (value > (static_cast<std::uint64_t>(std::numeric_limits<T>::max()) - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    out = static_cast<T>(value);
    return true;
}

} // namespace

void parse_headers(const std::string& block, header_list& out)
{
    static const boost::regex line("^([^:]+):\\s+(.+?)$", boost::regex::perl);
    header_list found;
    for (boost::sregex_iterator it(block.begin(), block.end(), line), end; it != end; ++it)
        found.emplace_back((*it)[1].str(), (*it)[2].str());
    out.swap(found);
}

bool parse_media_headers(const header_list& headers, std::string& content_type,
                         std::int64_t& content_length)
{
    content_type.clear();
    content_length = -1;
    for (const auto& h : headers) {
        if (h.first == "Content-Type" && h.second.find("video") != std::string::npos) {
            content_type = h.second;
        } else if (h.first == "Content-Length") {
            // A length that does not read as a number is unknown; one bad probe reply must not
            // abort the whole page.
            std::int64_t value = -1;
            content_length = to_unsigned(h.second, value) ? value : -1;
        }
    }
    return !content_type.empty();
}

std::string make_cookie_header(const header_list& headers)
{
    // Read with plain scans, not a pattern: a value is whatever the server sent, and a long run
    // of blanks must cost one pass, never a backtracking search.
    std::string cookie;
    for (const auto& h : headers) {
        if (h.first != "Set-Cookie")
            continue;
        const std::string& value = h.second;
        // The pair is everything up to the first ';' (the attributes follow it), or the whole
        // value when there are no attributes.
        const std::size_t end = std::min(value.find(';'), value.size());
        const std::size_t equals = value.find('=');
        if (equals == std::string::npos || equals >= end || equals == 0)
            continue;
        // The name loses its leading blanks but keeps at least one character; the value loses
        // its leading blanks only.
        std::size_t name = 0;
        while (name + 1 < equals && is_ascii_space(value[name]))
            ++name;
        std::size_t first = equals + 1;
        while (first < end && is_ascii_space(value[first]))
            ++first;
        if (!cookie.empty())
            cookie += "; ";
        cookie.append(value, name, equals - name).append(1, '=').append(value, first, end - first);
    }
    return cookie;
}

bool parse_content_range(const std::string& value, content_range& out)
{
    static const boost::regex range("\\s*bytes\\s*([\\d]+)-([\\d]+)/([\\d]+)", boost::regex::perl);
    boost::smatch m;
    if (!boost::regex_search(value, m, range))
        return false;
    content_range r;
    if (!to_unsigned(m[1].str(), r.first) || !to_unsigned(m[2].str(), r.last) ||
        !to_unsigned(m[3].str(), r.total))
        return false;
    out = r;
    return true;
}

bool find_content_range(const header_list& headers, content_range& out)
{
    for (const auto& h : headers)
        if (h.first == "Content-Range")
            return parse_content_range(h.second, out);
    return false;
}

bool parse_wide_content_range(const std::string& value, wide_content_range& out)
{
    // Plain scans: the value is whatever the server sent.
    std::size_t pos = value.find("bytes");
    if (pos == std::string::npos)
        return false;
    pos += 5;
    while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t'))
        ++pos;
    auto next_is = [&](char c) {
        if (pos >= value.size() || value[pos] != c)
            return false;
        ++pos;
        return true;
    };
    auto read_number = [&](std::uint64_t& number) {
        const std::size_t start = pos;
        while (pos < value.size() && value[pos] >= '0' && value[pos] <= '9')
            ++pos;
        std::int64_t n = 0;
        if (!to_unsigned(value.substr(start, pos - start), n))
            return false;
        number = static_cast<std::uint64_t>(n);
        return true;
    };
    wide_content_range r;
    if (!next_is('*')) {
        if (!read_number(r.first) || !next_is('-') || !read_number(r.last))
            return false;
        r.has_span = true;
    }
    if (!next_is('/'))
        return false;
    if (!next_is('*')) {
        if (!read_number(r.total))
            return false;
        r.has_total = true;
    }
    if (!r.has_span && !r.has_total)
        return false;
    out = r;
    return true;
}

bool find_wide_content_range(const header_list& headers, wide_content_range& out)
{
    for (const auto& h : headers)
        if (urdl::detail::tolower_compare(h.first, "content-range"))
            return parse_wide_content_range(h.second, out);
    return false;
}

} // namespace downloader
} // namespace larkspire
