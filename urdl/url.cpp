#include "urdl/url.hpp"

#include <boost/system/system_error.hpp>

#include <cstring>
#include <tuple>

namespace urdl {

namespace {

bool is_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character already accepted by is_hex; anything else falls through to the uppercase
// branch.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

bool is_ascii_alnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Requires a lowercase first letter. This holds for from_string because it lowercases the scheme
// before calling this.
bool is_scheme(const std::string& s)
{
    if (s.empty() || !(s[0] >= 'a' && s[0] <= 'z'))
        return false;
    for (char c : s)
        if (!is_ascii_alnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    return true;
}

char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

url::url(const char* s) : url(from_string(s)) {}

url::url(const std::string& s) : url(from_string(s)) {}

std::uint16_t url::port() const
{
    if (!port_.empty()) {
        // The parser admits only digit runs of at most 65535, so this never wraps.
        unsigned long value = 0;
        for (char c : port_)
            value = value * 10 + static_cast<unsigned long>(c - '0');
        return static_cast<std::uint16_t>(value);
    }
    if (protocol_ == "http")
        return 80;
    if (protocol_ == "https")
        return 443;
    if (protocol_ == "ftp")
        return 21;
    return 0;
}

std::string url::path() const
{
    std::string decoded;
    unescape_path(path_, decoded);
    return decoded;
}

std::string url::to_string(int components) const
{
    std::string s;
    if ((components & protocol_component) && !protocol_.empty()) {
        s += protocol_;
        s += "://";
    }
    if ((components & user_info_component) && !user_info_.empty()) {
        s += user_info_;
        s += "@";
    }
    if (components & host_component) {
        if (ipv6_host_)
            s += "[" + host_ + "]";
        else
            s += host_;
    }
    if ((components & port_component) && !port_.empty()) {
        s += ":";
        s += port_;
    }
    if ((components & path_component) && !path_.empty())
        s += path_;
    if ((components & query_component) && !query_.empty()) {
        s += "?";
        s += query_;
    }
    if ((components & fragment_component) && !fragment_.empty()) {
        s += "#";
        s += fragment_;
    }
    return s;
}

url url::from_string(const char* s, boost::system::error_code& ec)
{
    const auto fail = [&ec]() {
        ec = make_error_code(boost::system::errc::invalid_argument);
        return url();
    };

    url result;

    // Scheme: everything before the first ':', lower-cased.
    std::size_t length = std::strcspn(s, ":");
    result.protocol_.assign(s, length);
    for (char& c : result.protocol_)
        c = ascii_lower(c);
    // A scheme is a letter followed by letters, digits, '+', '-' or '.'. Without this check an
    // address with no scheme of its own but another address in its query would be read as that
    // other address ("host/p?next=http://other/" as host "other").
    if (!is_scheme(result.protocol_))
        return fail();
    s += length;

    // A scheme not followed by "://" fails, as does input with no ':' at all.
    if (std::strncmp(s, "://", 3) != 0)
        return fail();
    s += 3;

    // The authority ends at the first '/', '?' or '#'. A host never holds '@', so the user info
    // runs to the last '@' in it and may itself hold ':' and '@'; printing the user info back
    // with its '@' then parses to the same address.
    const std::size_t authority = std::strcspn(s, "/?#");
    // Scans back from the end of the authority. In "u:p@w@host:81" the last '@' is at index 5, so
    // the user info is "u:p@w" and parsing resumes at "host:81".
    for (std::size_t i = authority; i > 0; --i) {
        if (s[i - 1] == '@') {
            result.user_info_.assign(s, i - 1);
            s += i;
            break;
        }
    }

    // A bracketed host is stored without its brackets. Only ':', '/', '?', '#' or the end may
    // follow the ']'.
    if (*s == '[') {
        const char* end = std::strchr(s, ']');
        if (!end)
            return fail();
        result.host_.assign(s + 1, end);
        result.ipv6_host_ = true;
        s = end + 1;
        if (std::strcspn(s, ":/?#") != 0)
            return fail();
    } else {
        length = std::strcspn(s, ":/?#");
        result.host_.assign(s, length);
        s += length;
    }

    if (*s == ':') {
        length = std::strcspn(++s, "/?#");
        // A ':' must be followed by digits only, so "h:" and "h:8a" fail, and "70000" fails on its
        // fifth digit. The port text is kept as written, so ":080" stays distinct from ":80" when
        // compared.
        if (length == 0)
            return fail();
        unsigned long value = 0;
        for (std::size_t i = 0; i < length; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return fail();
            value = value * 10 + static_cast<unsigned long>(s[i] - '0');
            // A port that does not fit in 16 bits is not a port: refuse it rather than wrap.
            if (value > 65535)
                return fail();
        }
        result.port_.assign(s, length);
        s += length;
    }

    if (*s == '/') {
        length = std::strcspn(s, "?#");
        result.path_.assign(s, length);
        std::string decoded;
        // Only the path is checked for valid escapes; query and fragment are stored unchecked.
        if (!unescape_path(result.path_, decoded))
            return fail();
        s += length;
    } else {
        result.path_ = "/";
    }

    if (*s == '?') {
        length = std::strcspn(++s, "#");
        result.query_.assign(s, length);
        s += length;
    }

    if (*s == '#')
        result.fragment_.assign(++s);

    ec = boost::system::error_code();
    return result;
}

url url::from_string(const std::string& s, boost::system::error_code& ec)
{
    return from_string(s.c_str(), ec);
}

url url::from_string(const char* s)
{
    boost::system::error_code ec;
    url result = from_string(s, ec);
    if (ec)
        throw boost::system::system_error(ec);
    return result;
}

url url::from_string(const std::string& s)
{
    return from_string(s.c_str());
}

// Decodes each "%XX" to the byte it encodes, so "%2F" becomes '/'. ASCII letters, digits and the
// listed punctuation pass through unchanged. A '%' without two hex digits after it, as in a
// trailing "%2", makes the whole path invalid, and so does any other character, such as a space.
bool url::unescape_path(const std::string& in, std::string& out)
{
    out.clear();
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '%') {
            if (i + 3 > in.size())
                return false;
            if (!is_hex(in[i + 1]) || !is_hex(in[i + 2]))
                return false;
            out += static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2]));
            i += 2;
            continue;
        }
        switch (c) {
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case '-':
        case '.':
        case '/':
        case ':':
        case ';':
        case '=':
        case '@':
        case '_':
        case '~':
            out += c;
            continue;
        default:
            break;
        }
        if (is_ascii_alnum(static_cast<unsigned char>(c))) {
            out += c;
            continue;
        }
        return false;
    }
    return true;
}

bool operator==(const url& a, const url& b)
{
    return a.protocol_ == b.protocol_ && a.user_info_ == b.user_info_ && a.host_ == b.host_ &&
           a.port_ == b.port_ && a.path_ == b.path_ && a.query_ == b.query_ &&
           a.fragment_ == b.fragment_;
}

bool operator<(const url& a, const url& b)
{
    // Compares field by field in declaration order, and the first differing field decides.
    return std::tie(a.protocol_, a.user_info_, a.host_, a.port_, a.path_, a.query_, a.fragment_) <
           std::tie(b.protocol_, b.user_info_, b.host_, b.port_, b.path_, b.query_, b.fragment_);
}

} // namespace urdl
