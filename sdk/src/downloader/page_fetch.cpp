/*
 * Performs blocking HTTP requests for the parsers through urdl's input stream. open_page applies
 * the method, connection type and user agent, plus the optional Cookie and Referer headers. It
 * then refuses any protocol other than http and opens the stream. The GET paths read the body
 * through read_body under a byte limit, while the HEAD path only returns the reply headers. Each
 * failure prints one line to standard error, prefixed with the public function's name. The out
 * arguments are assigned only after the whole request has succeeded.
 */
#include "downloader/page_fetch.hpp"

#include <urdl/http.hpp>
#include <urdl/istream.hpp>

#include <boost/system/error_code.hpp>

#include <iostream>
#include <utility>
#include <vector>

namespace larkspire {
namespace downloader {

const std::string default_user_agent = "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0)";

namespace {

enum class method
{
    get,
    head
};

void report(const char* prefix, const boost::system::error_code& ec)
{
    std::cerr << prefix << ec.message() << std::endl;
}

// Sets the options, parses the address and opens the stream; false (with the diagnostic) when
// the open fails.
bool open_page(urdl::istream& is, method m, const std::string& address, const std::string& cookie,
               const std::string& referer, const std::string& connection, const char* prefix)
{
    // Only the header requests set HEAD; the GETs leave the method unset.
    if (m == method::head)
        is.set_option(urdl::http::request_method("HEAD"));
    is.set_option(urdl::http::connection_type(connection));
    is.set_option(urdl::http::user_agent(default_user_agent));
    urdl::http::additional_headers::header_list extra;
    // Empty cookie or referer strings add no header, and the option is set only when at least one
    // header exists.
    if (!cookie.empty())
        extra.emplace_back("Cookie", cookie);
    if (!referer.empty())
        extra.emplace_back("Referer", referer);
    if (!extra.empty())
        is.set_option(urdl::http::additional_headers(extra));

    const urdl::url target(address);
    // Checked before any connection, so an https, ftp or file address fails with
    // operation_not_supported and no request is made.
    if (target.protocol() != "http") {
        report(prefix, make_error_code(boost::system::errc::operation_not_supported));
        return false;
    }
    is.open(target);
    if (!is) {
        report(prefix, is.error());
        return false;
    }
    return true;
}

// Reads up to `limit` body bytes. False when the body ended with an error (a time-out, a
// connection that closed before the announced length) rather than at its end or the limit.
bool read_body(urdl::istream& is, std::string& out, std::uint64_t limit)
{
    std::string collected;
    char block[1024];
    while (collected.size() < limit) {
        // Blocks hold at most 1024 bytes; e.g. a limit of 5000 reads four full blocks, then one of
        // 904.
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(limit - collected.size(), 1024));
        std::fill(block, block + sizeof block, 0);
        // Byte counts come from the stream buffer directly: istream::read forgets the bytes of
        // a block that a failing refill interrupts.
        std::streamsize got = 0;
        try {
            got = is.rdbuf()->sgetn(block, static_cast<std::streamsize>(want));
        } catch (const std::exception&) {
            return false;
        }
        collected.append(block, static_cast<std::size_t>(got));
        // A short block means the stream ended or failed; reaching the limit also ends the loop
        // without reading further.
        if (got < static_cast<std::streamsize>(want))
            break;
    }
    // Tells a body that ended with an error from a clean end; on either failure, out is left
    // unchanged.
    if (is.rdbuf()->error())
        return false;
    out.swap(collected);
    return true;
}

// A GET of at most `limit` body bytes; the diagnostics name the public function.
bool get_page(const char* open_prefix, const char* incomplete_prefix, const std::string& url,
              std::string& headers, std::string& body, const std::string& cookie,
              const std::string& connection, std::uint64_t limit)
{
    urdl::istream is;
    if (!open_page(is, method::get, url, cookie, std::string(), connection, open_prefix))
        return false;
    std::string collected;
    if (!read_body(is, collected, limit)) {
        // The stream's own error names why the body was cut short.
        std::cerr << incomplete_prefix << is.error().message() << std::endl;
        return false;
    }
    // Headers are copied only after the body has arrived whole.
    headers = is.headers();
    body.swap(collected);
    return true;
}

} // namespace

bool download_page(const std::string& url, std::string& headers, std::string& body,
                   const std::string& cookie, const std::string& connection)
{
    // UINT64_MAX works as no limit.
    return get_page("[larkspire::downloader::download_page] unable to open URL: ",
                    "[larkspire::downloader::download_page] incomplete page: ", url, headers, body,
                    cookie, connection, UINT64_MAX);
}

bool download_bytes(const std::string& url, std::string& headers, std::string& body,
                    const std::string& cookie, const std::string& connection, std::uint32_t limit)
{
    return get_page("[larkspire::downloader::download_bytes] unable to open URL: ",
                    "[larkspire::downloader::download_bytes] incomplete body: ", url, headers, body,
                    cookie, connection, limit);
}

bool download_page_header_ref(const std::string& url, std::string& headers,
                              const std::string& cookie, const std::string& referer,
                              const std::string& connection)
{
    // Nothing is read after the open, since only the HEAD reply's headers are wanted.
    static const char prefix[] =
        "[larkspire::downloader::download_page_header_ref] unable to open URL: ";
    urdl::istream is;
    if (!open_page(is, method::head, url, cookie, referer, connection, prefix))
        return false;
    headers = is.headers();
    return true;
}

bool download_page_header(const std::string& url, std::string& headers, const std::string& cookie,
                          const std::string& connection)
{
    // An empty referer adds no Referer header.
    return download_page_header_ref(url, headers, cookie, std::string(), connection);
}

} // namespace downloader
} // namespace larkspire
