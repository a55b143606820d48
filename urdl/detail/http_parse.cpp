/*
 * Builds the HTTP/1.0 request text sent for a url and an option_set, and parses the two parts of a
 * reply head. The status-line parser works on a possibly partial buffer: it returns incomplete
 * while more bytes could still make it valid, bad at the first impossible byte, and ok with the
 * count of bytes used. The header parser takes a whole block that ends with the empty line. It
 * runs a byte-by-byte state machine, keeps only Content-Type, Content-Length and Location in
 * header_fields, and writes its output only on success.
 */
#include "urdl/detail/http_parse.hpp"

#include "urdl/http.hpp"

#include <limits>

namespace urdl {
namespace detail {

namespace {

// Bytes 0 to 31 and 127. CR, LF and HT are all included here.
bool is_ctl(unsigned char c)
{
    return c <= 31 || c == 127;
}

// Field values and the reason phrase may hold HT like a blank; every other control byte is refused.
bool is_text_ctl(unsigned char c)
{
    return is_ctl(c) && c != '\t';
}

bool is_digit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

unsigned char ascii_lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// atoi's reading (leading blanks, a sign, then digits), without its overflow: saturates.
std::uint32_t atoi_like(std::string_view v)
{
    std::size_t i = 0;
    while (i < v.size() && (v[i] == ' ' || (v[i] >= '\t' && v[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-'))
        negative = v[i++] == '-';
    std::uint64_t value = 0;
    for (; i < v.size() && is_digit(static_cast<unsigned char>(v[i])); ++i) {
        value = value * 10 + static_cast<unsigned>(v[i] - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            value = std::numeric_limits<std::uint32_t>::max();
            break;
        }
    }
    if (negative)
        return static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(value));
    return static_cast<std::uint32_t>(value);
}

// A plain decimal length that fits in 63 bits, optionally surrounded by blanks; -1 for anything
// else.
std::int64_t strict_length(std::string_view v)
{
    std::size_t b = 0, e = v.size();
    while (b < e && (v[b] == ' ' || v[b] == '\t'))
        ++b;
    while (e > b && (v[e - 1] == ' ' || v[e - 1] == '\t'))
        --e;
    if (b == e)
        return -1;
    std::int64_t value = 0;
    for (std::size_t i = b; i < e; ++i) {
        if (!is_digit(static_cast<unsigned char>(v[i])))
            return -1;
        const int digit = v[i] - '0';
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            return -1;
        value = value * 10 + digit;
    }
    return value;
}

// A Content-Length value: one length, or a comma-separated list of equal ones (some servers and
// proxies join duplicated headers that way). -1 when the body's end cannot be known from it.
std::int64_t content_length_value(std::string_view v)
{
    std::int64_t length = -1;
    while (true) {
        const std::size_t comma = v.find(',');
        const std::int64_t item = strict_length(v.substr(0, comma));
        if (item < 0 || (length >= 0 && item != length))
            return -1;
        length = item;
        if (comma == std::string_view::npos)
            return length;
        v.remove_prefix(comma + 1);
    }
}

// False when the header makes the reply's framing unknowable: a Content-Length that is not a
// length, or one that disagrees with an earlier one.
bool check_header(const std::string& name, const std::string& value, header_fields& out)
{
    if (tolower_compare(name, "Content-Type")) {
        out.content_type = value;
    } else if (tolower_compare(name, "Content-Length")) {
        const std::int64_t length = content_length_value(value);
        if (length < 0 || (out.body_length >= 0 && length != out.body_length))
            return false;
        out.content_length = atoi_like(value);
        out.body_length = length;
    } else if (tolower_compare(name, "Location")) {
        out.location = value;
    }
    return true;
}

} // namespace

// ASCII case folding only: bytes outside A to Z must match exactly, and strings of different
// lengths never match.
bool tolower_compare(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(static_cast<unsigned char>(a[i])) !=
            ascii_lower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// These are the separator bytes, including blank and tab, that end or reject a header name.
bool is_tspecial(unsigned char c)
{
    switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '@':
    case ',':
    case ';':
    case ':':
    case '\\':
    case '"':
    case '/':
    case '[':
    case ']':
    case '?':
    case '=':
    case '{':
    case '}':
    case ' ':
    case '\t':
        return true;
    default:
        return false;
    }
}

// CR and LF are control bytes, so any text holding a line break is refused. HT is the only control
// byte let through.
bool has_forbidden_request_byte(std::string_view s)
{
    for (unsigned char c : s)
        if (is_ctl(c) && c != '\t')
            return true;
    return false;
}

// The request is assembled in r and swapped into out only at the end. On invalid_argument, out is
// left unchanged.
boost::system::error_code build_http_request(const url& u, const option_set& options,
                                             std::string& out)
{
    const std::string method = options.get_option<http::request_method>().value();
    // Host is printed from host and port components. The port appears only when the url text gave
    // one, so a default port never reaches the Host line.
    const std::string target = u.to_string(url::path_component | url::query_component);
    const std::string host = u.to_string(url::host_component | url::port_component);
    const std::string agent = options.get_option<http::user_agent>().value();
    const std::string content = options.get_option<http::request_content>().value();
    const std::string content_type = options.get_option<http::request_content_type>().value();
    const auto headers = options.get_option<http::additional_headers>().value();
    const std::string connection = options.get_option<http::connection_type>().value();

    // Header injection guard: every text that ends up in the request head is checked before
    // anything is connected or sent.
    bool bad = has_forbidden_request_byte(method) || has_forbidden_request_byte(target) ||
               has_forbidden_request_byte(host) || has_forbidden_request_byte(agent) ||
               has_forbidden_request_byte(content_type) || has_forbidden_request_byte(connection);
    for (const auto& h : headers)
        bad = bad || has_forbidden_request_byte(h.first) || has_forbidden_request_byte(h.second);
    if (bad)
        return make_error_code(boost::system::errc::invalid_argument);

    std::string r;
    r.reserve(256 + content.size());
    r += method;
    r += ' ';
    r += target;
    r += " HTTP/1.0\r\n";
    r += "Host: " + host + "\r\n";
    r += "Accept: */*\r\n";
    // Content-Length and Content-Type are sent only with a non-empty body. A content type set
    // without content is dropped.
    if (!content.empty()) {
        r += "Content-Length: " + std::to_string(content.size()) + "\r\n";
        if (!content_type.empty())
            r += "Content-Type: " + content_type + "\r\n";
    }
    if (!agent.empty())
        r += "User-Agent: " + agent + "\r\n";
    // Extra headers follow the fixed ones in their stored order.
    for (const auto& h : headers)
        r += h.first + ": " + h.second + "  \r\n";
    // An empty connection value, which can be stored explicitly, omits the header. The default is
    // "close".
    if (!connection.empty())
        r += "Connection: " + connection + "\r\n";
    // The empty line ends the head and the body bytes follow unchanged.
    r += "\r\n";
    r += content;
    out.swap(r);
    return {};
}

// For example, "HTTP/1.1 200 OK\r\n" gives major 1, minor 1, status 200 and consumed 17. out and
// consumed change only on ok.
parse_result parse_http_status_line(std::string_view in, status_line& out, std::size_t& consumed)
{
    std::size_t i = 0;
    const auto at_end = [&]() { return i >= in.size(); };
    const auto byte = [&]() { return static_cast<unsigned char>(in[i]); };

    // The prefix is matched byte by byte, so a buffer holding just "HTT" is incomplete rather than
    // bad.
    for (char expected : {'H', 'T', 'T', 'P', '/'}) {
        if (at_end())
            return parse_result::incomplete;
        if (in[i++] != expected)
            return parse_result::bad;
    }

    // A number of 1..3 digits followed by `terminator`.
    const auto number = [&](int& value, char terminator) {
        value = 0;
        int digits = 0;
        while (true) {
            if (at_end())
                return parse_result::incomplete;
            const unsigned char c = byte();
            if (is_digit(c)) {
                if (++digits > 3)
                    return parse_result::bad;
                value = value * 10 + (c - '0');
                ++i;
            } else if ((c == static_cast<unsigned char>(terminator) ||
                        (terminator == ' ' && c == '\t')) &&
                       digits > 0) {
                // A tab stands for a blank everywhere in the head, separators included.
                ++i;
                return parse_result::ok;
            } else {
                return parse_result::bad;
            }
        }
    };

    status_line line;
    // This parses "major.minor status ". Each pair gives the field to fill and the byte that must
    // end it.
    for (auto step : {std::make_pair(&line.major, '.'), std::make_pair(&line.minor, ' '),
                      std::make_pair(&line.status, ' ')}) {
        const parse_result r = number(*step.first, step.second);
        if (r != parse_result::ok)
            return r;
    }

    // Reason phrase: anything but control bytes, up to CR LF.
    while (true) {
        if (at_end())
            return parse_result::incomplete;
        const unsigned char c = byte();
        ++i;
        if (c == '\r')
            break;
        if (is_text_ctl(c))
            return parse_result::bad;
    }
    if (at_end())
        return parse_result::incomplete;
    if (in[i++] != '\n')
        return parse_result::bad;

    out = line;
    consumed = i;
    return parse_result::ok;
}

// The block starts at the first header line. Input after the empty line's LF is ignored, and a
// block that ends before that line gives false.
bool parse_http_headers(std::string_view block, header_fields& out)
{
    enum state_t
    {
        line_start, // at the start of a line
        name,       // inside a header name
        space_after_colon,
        value,
        value_lf,     // CR seen at the end of a value line
        continuation, // skipping the blanks that open a continuation line
        final_lf,     // CR of the empty line seen
    } state = line_start;

    header_fields fields;
    std::string current_name, current_value;
    // This is set once a name's colon has been read. Only then may a line start with a blank as a
    // continuation, and only then does a header need checking.
    bool have_header = false;

    // A header is checked only when the next line starts or the empty line arrives, because a
    // continuation could still extend its value.
    const auto finish_header = [&]() {
        const bool ok = !have_header || check_header(current_name, current_value, fields);
        current_name.clear();
        current_value.clear();
        have_header = false;
        return ok;
    };

    for (char ch : block) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (state) {
        case line_start:
            if (c == '\r') {
                if (!finish_header())
                    return false;
                state = final_lf;
            } else if ((c == ' ' || c == '\t') && have_header) {
                state = continuation;
            } else if (c >= 33 && c <= 126 && !is_tspecial(c)) {
                if (!finish_header())
                    return false;
                current_name += ch;
                state = name;
            } else {
                return false;
            }
            break;
        case name:
            // The first name byte was already taken at line start, so a name is never empty. A
            // blank before the colon is refused.
            if (c == ':') {
                have_header = true;
                state = space_after_colon;
            } else if (c >= 33 && c <= 126 && !is_tspecial(c)) {
                current_name += ch;
            } else {
                return false;
            }
            break;
        case space_after_colon:
            // Any run of blanks after the colon, also none at all.
            if (c == ' ' || c == '\t')
                break;
            state = value;
            // The first non-blank byte goes through the value rules, so a CR here ends an empty
            // value.
            [[fallthrough]];
        case value:
            if (c == '\r')
                state = value_lf;
            else if (is_text_ctl(c))
                return false;
            else
                current_value += ch;
            break;
        case value_lf:
            if (c != '\n')
                return false;
            state = line_start;
            break;
        case continuation:
            if (c == ' ' || c == '\t')
                break;
            state = value;
            if (c == '\r')
                state = value_lf;
            else if (is_text_ctl(c))
                return false;
            else
                current_value += ch;
            break;
        case final_lf:
            if (c != '\n')
                return false;
            out = fields;
            return true;
        }
    }
    // Input ran out before the empty line, so out is not written.
    return false;
}

} // namespace detail
} // namespace urdl
