/*
 * Dispatches each call on the scheme chosen by the last async_open. "file" reads a local file
 * through std::ifstream, "http" goes through detail::http_read_stream, and any other scheme fails
 * with operation_not_supported. File results and errors are posted to the io_context, so handlers
 * never run inside the call that started them. Redirects are followed by reopening http_ at the
 * address resolved from the reply's Location value.
 */
#include "urdl/read_stream.hpp"

#include "urdl/http.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>

#include <cctype>
#include <vector>

namespace urdl {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

bool has_scheme(const std::string& s)
{
    // RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0])))
        return false;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == ':')
            return true;
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

// Splits the path on '/' and rebuilds it. ".." drops the previous segment, "." is dropped, and
// both leave a trailing slash. Tracing "/a/b/../c": segments a and b are kept, ".." removes b,
// then c is added, giving "/a/c". The loop runs up to pos == size, so a final '/' yields an empty
// segment that keeps "/a/b/" intact. An empty result becomes "/".
std::string remove_dot_segments(const std::string& path)
{
    std::vector<std::string> out;
    std::size_t pos = 0;
    bool trailing_slash = false;
    while (pos <= path.size()) {
        std::size_t next = path.find('/', pos);
        if (next == std::string::npos)
            next = path.size();
        const std::string segment = path.substr(pos, next - pos);
        trailing_slash = false;
        if (segment == "..") {
            if (!out.empty())
                out.pop_back();
            trailing_slash = true;
        } else if (segment == ".") {
            trailing_slash = true;
        } else if (!(segment.empty() && pos == 0)) {
            out.push_back(segment);
        }
        pos = next + 1;
    }
    std::string result;
    for (const auto& s : out)
        result += "/" + s;
    if (trailing_slash || result.empty())
        result += "/";
    return result;
}

} // namespace

read_stream::read_stream(asio::io_context& io) : io_(io), http_(io, options_) {}

url read_stream::resolve_location(const url& base, const std::string& location, error_code& ec)
{
    if (has_scheme(location))
        return url::from_string(location, ec);

    std::string authority = base.to_string(url::protocol_component | url::user_info_component |
                                           url::host_component | url::port_component);
    std::string target;
    if (location.compare(0, 2, "//") == 0)
        return url::from_string(base.protocol() + ":" + location, ec);
    if (location.empty()) {
        target = base.to_string(url::path_component | url::query_component);
    } else if (location[0] == '/') {
        target = location;
    } else if (location[0] == '?') {
        target = base.to_string(url::path_component) + location;
    } else if (location[0] == '#') {
        target = base.to_string(url::path_component | url::query_component) + location;
    } else {
        // A relative reference replaces the last segment of the base path: "c" against "/a/b"
        // gives "/a/c".
        const std::string base_path = base.to_string(url::path_component);
        const std::size_t slash = base_path.rfind('/');
        target = (slash == std::string::npos ? std::string("/") : base_path.substr(0, slash + 1)) +
                 location;
    }
    // Dot segments only in the path part.
    const std::size_t path_end = target.find_first_of("?#");
    const std::string path = target.substr(0, path_end);
    const std::string rest = path_end == std::string::npos ? "" : target.substr(path_end);
    // The base's scheme, user info, host and port are put in front of the normalized path.
    return url::from_string(authority + remove_dot_segments(path) + rest, ec);
}

void read_stream::async_open(const url& u, open_handler handler)
{
    if (u.protocol() == "file") {
        protocol_ = protocol_file;
        file_.clear();
        std::string path = u.path();
#if defined(_WIN32)
        // "/C:/dir" names a drive path.
        if (path.size() > 2 && path[0] == '/' &&
            std::isalpha(static_cast<unsigned char>(path[1])) && path[2] == ':')
            path.erase(0, 1);
#endif
        if (file_.is_open())
            file_.close();
        file_.clear();
        file_.open(path.c_str(), std::ios::in | std::ios::binary);
        error_code ec;
        // Any open failure is reported as no_such_file_or_directory.
        if (!file_)
            ec = make_error_code(boost::system::errc::no_such_file_or_directory);
        asio::post(io_, [handler = std::move(handler), ec]() { handler(ec); });
        return;
    }
    if (u.protocol() == "http") {
        protocol_ = protocol_http;
        // The handler is shared, so each redirect hop reuses the same one without copying the
        // function.
        open_http(u, 0, std::make_shared<open_handler>(std::move(handler)));
        return;
    }
    asio::post(io_, [handler = std::move(handler)]() {
        handler(make_error_code(boost::system::errc::operation_not_supported));
    });
}

void read_stream::open_http(const url& u, int redirects, std::shared_ptr<open_handler> handler)
{
    http_.async_open(u, [this, u, redirects, handler](const error_code& ec) {
        // Only 301 and 302 are followed; success and every other error end the open.
        if (ec != http::make_status_error(301) && ec != http::make_status_error(302)) {
            (*handler)(ec);
            return;
        }
        error_code parse_ec;
        const url target = resolve_location(u, http_.location(), parse_ec);
        if (parse_ec) {
            (*handler)(make_error_code(boost::system::errc::invalid_argument));
            return;
        }
        if (target.protocol() != "http") {
            (*handler)(make_error_code(boost::system::errc::operation_not_supported));
            return;
        }
        // The count starts at 0 for the first request, so up to max_redirects hops are followed.
        // The redirect reply after that is handed on as its own status error.
        if (redirects >= max_redirects) {
            (*handler)(ec);
            return;
        }
        error_code ignored;
        // The redirect reply's connection is closed before http_ is reused for the target.
        http_.close(ignored);
        open_http(target, redirects + 1, handler);
    });
}

void read_stream::async_read_some(asio::mutable_buffer buffer, read_handler handler)
{
    if (protocol_ == protocol_file) {
        error_code ec;
        std::size_t n = 0;
        // After a short read has set eof and fail, the next call reports eof with no bytes.
        if (!file_.good()) {
            ec = asio::error::eof;
        } else if (buffer.size() > 0) {
            file_.read(static_cast<char*>(buffer.data()),
                       static_cast<std::streamsize>(buffer.size()));
            // A final partial read returns its count without error. For example, a 600-byte file
            // read with 504-byte buffers yields 504, then 96, then eof.
            n = static_cast<std::size_t>(file_.gcount());
            if (n == 0)
                ec = asio::error::eof;
        }
        asio::post(io_, [handler = std::move(handler), ec, n]() { handler(ec, n); });
        return;
    }
    if (protocol_ == protocol_http) {
        http_.async_read_some(buffer, std::move(handler));
        return;
    }
    asio::post(io_, [handler = std::move(handler)]() {
        handler(make_error_code(boost::system::errc::operation_not_supported), 0);
    });
}

// Closing a file or an unopened stream always reports success.
error_code read_stream::close(error_code& ec)
{
    ec = error_code();
    if (protocol_ == protocol_file) {
        if (file_.is_open())
            file_.close();
        file_.clear();
        return ec;
    }
    if (protocol_ == protocol_http)
        return http_.close(ec);
    return ec;
}

bool read_stream::is_open() const
{
    if (protocol_ == protocol_file)
        return file_.is_open();
    if (protocol_ == protocol_http)
        return http_.is_open();
    return false;
}

std::string read_stream::headers() const
{
    return protocol_ == protocol_http ? http_.headers() : std::string();
}

std::string read_stream::content_type() const
{
    return protocol_ == protocol_http ? http_.content_type() : std::string();
}

std::uint32_t read_stream::content_length() const
{
    return protocol_ == protocol_http ? http_.content_length() : 0xFFFFFFFFu;
}

int read_stream::status() const
{
    return protocol_ == protocol_http ? http_.status() : 0;
}

} // namespace urdl
