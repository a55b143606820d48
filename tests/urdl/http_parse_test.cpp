/*
 * Table-driven tests of the HTTP wire helpers. build_http_request turns a url and an option_set
 * into exact request bytes, or refuses them with invalid_argument. parse_http_status_line reads
 * one status line, reporting ok, bad or incomplete and how many bytes it consumed.
 * parse_http_headers fills header_fields from a block that ends in an empty line. Each row runs
 * under SCOPED_TRACE so a failure names its row. Request text is checked for control bytes, while
 * the body may hold any byte.
 */
#include "urdl/detail/http_parse.hpp"
#include "urdl/http.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace urdl;
using detail::header_fields;
using detail::parse_result;

// One request row: configure applies the options under test to a fresh option_set, and expected is
// the whole request text, body included.
struct request_case
{
    const char* name;
    const char* address;
    std::function<void(option_set&)> configure;
    const char* expected;
};

// The rows fix the layout: request line with path and query but never the fragment, always
// HTTP/1.0, then Host, Accept, the optional lines, Connection and a blank line. Host carries the
// port whenever the URL names one, even 80, and an IPv6 host keeps its brackets.
TEST(HttpRequestBytes, Table)
{
    const request_case cases[] = {
        {"no options", "http://h/p", [](option_set&) {},
         "GET /p HTTP/1.0\r\nHost: h\r\nAccept: */*\r\nConnection: close\r\n\r\n"},
        {"query, never the fragment", "http://h/p?a=1#frag", [](option_set&) {},
         "GET /p?a=1 HTTP/1.0\r\nHost: h\r\nAccept: */*\r\nConnection: close\r\n\r\n"},
        {"explicit port", "http://h:8080/", [](option_set&) {},
         "GET / HTTP/1.0\r\nHost: h:8080\r\nAccept: */*\r\nConnection: close\r\n\r\n"},
        {"default port written", "http://h:80/", [](option_set&) {},
         "GET / HTTP/1.0\r\nHost: h:80\r\nAccept: */*\r\nConnection: close\r\n\r\n"},
        {"ipv6", "http://[::1]:81/x", [](option_set&) {},
         "GET /x HTTP/1.0\r\nHost: [::1]:81\r\nAccept: */*\r\nConnection: close\r\n\r\n"},
        {"post with body and type", "http://h/i",
         [](option_set& o) {
             o.set_option(http::request_method("POST"));
             // Content-Length is taken from the body: "a=1&b=2" is 7 bytes, hence Content-Length:
             // 7. Content-Type is written only because a body is set, as the next row shows.
             o.set_option(http::request_content("a=1&b=2"));
             o.set_option(http::request_content_type("application/x-www-form-urlencoded"));
         },
         "POST /i HTTP/1.0\r\nHost: h\r\nAccept: */*\r\nContent-Length: 7\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n\r\na=1&b=2"},
        {"type without content is left out", "http://h/",
         [](option_set& o) { o.set_option(http::request_content_type("text/plain")); },
         "GET / HTTP/1.0\r\nHost: h\r\nAccept: */*\r\nConnection: close\r\n\r\n"},
        {"user agent, headers with two trailing spaces, keep-alive", "http://h/",
         [](option_set& o) {
             o.set_option(http::user_agent("Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0)"));
             // Each extra header is written as name, colon, blank and value, followed by two
             // blanks before CRLF, e.g. "Cookie: a=b; c=d  \r\n".
             o.set_option(
                 http::additional_headers({{"Cookie", "a=b; c=d"}, {"Referer", "http://r/"}}));
             // This replaces the default "close"; the row below shows that an empty value drops
             // the Connection line altogether.
             o.set_option(http::connection_type("Keep-Alive"));
         },
         "GET / HTTP/1.0\r\nHost: h\r\nAccept: */*\r\n"
         "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0)\r\n"
         "Cookie: a=b; c=d  \r\nReferer: http://r/  \r\nConnection: Keep-Alive\r\n\r\n"},
        {"empty connection value drops the line", "http://h/",
         [](option_set& o) { o.set_option(http::connection_type("")); },
         "GET / HTTP/1.0\r\nHost: h\r\nAccept: */*\r\n\r\n"},
        {"head", "http://h/v", [](option_set& o) { o.set_option(http::request_method("HEAD")); },
         "HEAD /v HTTP/1.0\r\nHost: h\r\nAccept: */*\r\nConnection: close\r\n\r\n"},
        {"tab in a header value is allowed", "http://h/",
         [](option_set& o) {
             // Tab is the one control byte a header value may hold; the next test shows the other
             // control bytes are refused.
             o.set_option(http::additional_headers({{"X", "a\tb"}}));
         },
         "GET / HTTP/1.0\r\nHost: h\r\nAccept: */*\r\nX: a\tb  \r\nConnection: close\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        option_set o;
        c.configure(o);
        std::string out;
        // The result is an error_code, so false means success and out holds the full request.
        EXPECT_FALSE(detail::build_http_request(url(c.address), o, out));
        EXPECT_EQ(out, c.expected);
    }
}

TEST(HttpRequestBytes, ControlBytesInAnyRequestTextAreRefused)
{
    const std::string bad[] = {
        "a\r\nX-Injected: 1", "a\rb", "a\nb", std::string("a\0b", 3), "a\x01", "a\x1f", "a\x7f"};
    for (const std::string& b : bad) {
        // One setter for each place option text reaches the request: method, user agent, content
        // type, connection, a header value and a header name. The content-type setter also sets
        // content, since a type without a body is never written and so would not be checked.
        const std::function<void(option_set&)> setters[] = {
            [&](option_set& o) { o.set_option(http::request_method(b)); },
            [&](option_set& o) { o.set_option(http::user_agent(b)); },
            [&](option_set& o) {
                o.set_option(http::request_content("x"));
                o.set_option(http::request_content_type(b));
            },
            [&](option_set& o) { o.set_option(http::connection_type(b)); },
            [&](option_set& o) {
                o.set_option(http::additional_headers({{"Cookie", b}}));
            },
            [&](option_set& o) {
                o.set_option(http::additional_headers({{b, "v"}}));
            },
        };
        for (std::size_t i = 0; i < std::size(setters); ++i) {
            option_set o;
            setters[i](o);
            // Seeded so the test can see that a refused request leaves out unchanged.
            std::string out = "untouched";
            EXPECT_EQ(detail::build_http_request(url("http://h/"), o, out),
                      make_error_code(boost::system::errc::invalid_argument))
                << "setter " << i;
            EXPECT_EQ(out, "untouched");
        }
    }
    // The query is not validated by the URL parser; a line break in it is refused here.
    std::string out;
    EXPECT_EQ(detail::build_http_request(url("http://h/p?a\r\nb"), option_set(), out),
              make_error_code(boost::system::errc::invalid_argument));
    // Request content is a body, not a header: any byte goes.
    option_set o;
    // CR, LF and NUL in the body still succeed.
    o.set_option(http::request_content(std::string("\r\n\0", 3)));
    EXPECT_FALSE(detail::build_http_request(url("http://h/"), o, out));
}

// The rows set the rules: the literal uppercase "HTTP/", bounded version digits (10.12 passes,
// 1111.0 fails), a single blank or tab between fields, a status of exactly three digits, and a
// reason that may be empty while the separator after the status must be there. Controls other than
// tab are bad, as is a CR without LF. Input with no CRLF yet is incomplete, not bad.
TEST(HttpStatusLine, Table)
{
    // Non-ok rows leave major, minor, status and consumed at 0; those fields are checked only on
    // ok rows.
    struct
    {
        const char* text;
        parse_result result;
        int major = 0, minor = 0, status = 0;
        std::size_t consumed = 0;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\n", parse_result::ok, 1, 0, 200, 17},
        {"HTTP/1.1 404 Not Found\r\nX: y\r\n", parse_result::ok, 1, 1, 404, 24},
        {"HTTP/1.0 200 \r\n", parse_result::ok, 1, 0, 200, 15},
        {"HTTP/10.12 302 Found\r\n", parse_result::ok, 10, 12, 302, 22},
        {"HTTP/1.0 200 Caf\xc3\xa9\r\n", parse_result::ok, 1, 0, 200, 20},
        {"HTTP/1.0 200 OK\there\t\r\n", parse_result::ok, 1, 0, 200, 23},
        {"HTTP/1.0 200 \t\r\n", parse_result::ok, 1, 0, 200, 16},
        {"HTTP/1.0\t200 OK\r\n", parse_result::ok, 1, 0, 200, 17},
        {"HTTP/1.0 200\tOK\r\n", parse_result::ok, 1, 0, 200, 17},
        {"HTTP/1.0\v200 OK\r\n", parse_result::bad},
        {"HTTP/1.0 200 O\x0bK\r\n", parse_result::bad},
        {"HTTP/1.0 200 O\x7fK\r\n", parse_result::bad},
        {"HTTP/1.0 200\r\n", parse_result::bad},
        {"HTTP/1.0 2000 OK\r\n", parse_result::bad},
        {"HTTP/1.0 99999999999999999999 OK\r\n", parse_result::bad},
        {"HTTP/1111.0 200 OK\r\n", parse_result::bad},
        {"HTTP/1. 200 OK\r\n", parse_result::bad},
        {"HTTP/.1 200 OK\r\n", parse_result::bad},
        {"HTTP/1.0  200 OK\r\n", parse_result::bad},
        {"HTTP/1.0 200 O\x01K\r\n", parse_result::bad},
        {"HTTP/1.0 200 OK\rX", parse_result::bad},
        {"http/1.0 200 OK\r\n", parse_result::bad},
        {"ICY 200 OK\r\n", parse_result::bad},
        {"\r\n", parse_result::bad},
        {"HTTP/1.0 200 OK", parse_result::incomplete},
        {"HTTP/1.", parse_result::incomplete},
        {"", parse_result::incomplete},
    };
    // consumed runs through the CRLF and no further: for "HTTP/1.1 404 Not Found\r\nX: y\r\n" it
    // is 22 line bytes plus CR and LF, 24, which leaves the header bytes unread.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        detail::status_line line;
        std::size_t consumed = 0;
        // ASSERT ends the whole test at the first row with a wrong result, since the fields
        // checked next would mean nothing.
        ASSERT_EQ(detail::parse_http_status_line(c.text, line, consumed), c.result);
        if (c.result == parse_result::ok) {
            EXPECT_EQ(line.major, c.major);
            EXPECT_EQ(line.minor, c.minor);
            EXPECT_EQ(line.status, c.status);
            EXPECT_EQ(consumed, c.consumed);
        }
    }
}

// The rows set the rules. Names ignore case. Blanks and tabs before a value are dropped, but
// trailing ones stay. The last Location wins. A continuation needs an earlier header and is
// appended with its leading blanks removed. Controls other than tab fail the block. The block must
// end in CRLF CRLF, and anything after that is ignored. Content-Length must be plain decimal up to
// 2^63-1, and duplicates or comma lists pass only when every element is equal in value; any other
// length fails the whole block.
TEST(HttpHeaderBlock, Table)
{
    struct
    {
        const char* name;
        std::string block;
        bool ok;
        const char* content_type = "";
        // content_length saturates at 0xFFFFFFFF, while body_length keeps the full value
        // (5000000000 stays 5000000000) and stays -1 when no Content-Length is given.
        std::uint32_t content_length = 0;
        std::int64_t body_length = -1;
        const char* location = "";
    } cases[] = {
        {"empty block", "\r\n", true, "", 0, -1, ""},
        {"plain", "Content-Type: text/html\r\nContent-Length: 12\r\n\r\n", true, "text/html", 12,
         12, ""},
        {"names ignore case", "content-length: 5\r\nCONTENT-TYPE: a/b\r\nlocation: /x\r\n\r\n",
         true, "a/b", 5, 5, "/x"},
        {"no space after the colon", "Content-Type:text/html\r\n\r\n", true, "text/html", 0, -1,
         ""},
        {"several blanks after the colon", "Location: \t /x\r\n\r\n", true, "", 0, -1, "/x"},
        {"empty value", "X-Empty:\r\nContent-Type: v\r\n\r\n", true, "v", 0, -1, ""},
        {"high bytes in a value", "X: caf\xc3\xa9\r\n\r\n", true, "", 0, -1, ""},
        {"continuation appends without a gap", "Location: /a\r\n  b\r\n\t c\r\n\r\n", true, "", 0,
         -1, "/abc"},
        {"last occurrence wins", "Location: /one\r\nLocation: /two\r\n\r\n", true, "", 0, -1,
         "/two"},
        {"length with trailing blank", "Content-Length: 7 \r\n\r\n", true, "", 7, 7, ""},
        {"length between tabs", "Content-Length:\t7\t\r\n\r\n", true, "", 7, 7, ""},
        {"length with leading zeros", "Content-Length: 007\r\n\r\n", true, "", 7, 7, ""},
        {"zero length", "Content-Length: 0\r\n\r\n", true, "", 0, 0, ""},
        {"length beyond 32 bits", "Content-Length: 5000000000\r\n\r\n", true, "", 0xFFFFFFFFu,
         5000000000LL, ""},
        {"largest 63-bit length", "Content-Length: 9223372036854775807\r\n\r\n", true, "",
         0xFFFFFFFFu, 9223372036854775807LL, ""},
        {"equal duplicate lengths", "Content-Length: 6\r\ncontent-length: 6\r\n\r\n", true, "", 6,
         6, ""},
        {"duplicates equal in value", "Content-Length: 6\r\nContent-Length: 006\r\n\r\n", true, "",
         6, 6, ""},
        {"list of equal lengths", "Content-Length: 6, 6\r\n\r\n", true, "", 6, 6, ""},
        {"list of equal lengths without blanks", "Content-Length: 6,6,6\r\n\r\n", true, "", 6, 6,
         ""},
        // A length the body's end cannot be known from fails the whole head.
        {"conflicting lengths", "Content-Length: 44\r\nContent-Length: 6\r\n\r\n", false},
        {"conflicting lengths, other order", "Content-Length: 6\r\nContent-Length: 44\r\n\r\n",
         false},
        {"conflicting duplicate far apart",
         "Content-Length: 6\r\nX: y\r\nContent-Type: a/b\r\nContent-Length: 7\r\n\r\n", false},
        {"list of different lengths", "Content-Length: 6, 7\r\n\r\n", false},
        {"list with an empty element", "Content-Length: 6,,6\r\n\r\n", false},
        {"list with a trailing comma", "Content-Length: 6,\r\n\r\n", false},
        {"list with a leading comma", "Content-Length: ,6\r\n\r\n", false},
        {"negative length", "Content-Length: -6\r\n\r\n", false},
        {"negative one", "Content-Length: -1\r\n\r\n", false},
        {"length without digits", "Content-Length: abc\r\n\r\n", false},
        {"length that is not a number", "Content-Length: crap\r\n\r\n", false},
        {"length with a plus sign", "Content-Length: +6\r\n\r\n", false},
        {"two numbers", "Content-Length: 6 6\r\n\r\n", false},
        {"hexadecimal length", "Content-Length: 0x6\r\n\r\n", false},
        {"length with trailing junk", "Content-Length: 12abc\r\n\r\n", false},
        {"empty length", "Content-Length:\r\n\r\n", false},
        {"blank length", "Content-Length:   \r\n\r\n", false},
        {"length beyond 63 bits", "Content-Length: 9223372036854775808\r\n\r\n", false},
        {"length beyond 64 bits", "Content-Length: 99999999999999999999999\r\n\r\n", false},
        {"valid length then a bad one", "Content-Length: 6\r\nContent-Length: crap\r\n\r\n", false},
        {"anything after the final CRLF is ignored", "A: b\r\n\r\ngarbage", true, "", 0, -1, ""},
        {"tab inside a value", "Content-Type: text/html;\tcharset=utf-8\r\n\r\n", true,
         "text/html;\tcharset=utf-8", 0, -1, ""},
        {"value ending in a tab", "Location: /x\t\r\n\r\n", true, "", 0, -1, "/x\t"},
        // Folding reads the same with tabs as with blanks: the continuation's leading blanks are
        // dropped, the previous line's trailing ones stay.
        {"folded value with blanks", "Location: /a/ \r\n  b\r\n\r\n", true, "", 0, -1, "/a/ b"},
        {"folded value with tabs", "Location: /a/\t\r\n\tb\r\n\r\n", true, "", 0, -1, "/a/\tb"},
        {"folded tab-only header among others",
         "Tabs: tab-instead/\t\r\n\tonly\r\nContent-Type: text/\t\r\n\t \thtml\r\n"
         "Content-Length: 6\r\n\r\n",
         true, "text/\thtml", 6, 6, ""},
        {"continuation holding a tab", "Location: /a\r\n\tb\tc\r\n\r\n", true, "", 0, -1, "/ab\tc"},
        {"control byte in a value", "X: a\x01z\r\n\r\n", false},
        {"vertical tab in a value", "X: a\x0bz\r\n\r\n", false},
        {"form feed in a value", "X: a\x0cz\r\n\r\n", false},
        {"escape in a value", "X: a\x1bz\r\n\r\n", false},
        {"DEL in a value", "X: a\x7fz\r\n\r\n", false},
        {"NUL in a value", std::string("X: a\0z\r\n\r\n", 10), false},
        {"control byte in a continuation", "X: a\r\n\tb\x01\r\n\r\n", false},
        {"tab in a name", "X\tY: v\r\n\r\n", false},
        {"tab continuation before any header", "\tx\r\n\r\n", false},
        {"separator in a name", "Bad Name: v\r\n\r\n", false},
        {"continuation before any header", " x\r\n\r\n", false},
        {"CR without LF", "X: a\rb\r\n\r\n", false},
        {"no final LF", "X: a\r\n\r", false},
        {"no empty line", "X: a\r\n", false},
        {"name without colon", "Name\r\n\r\n", false},
        {"empty input", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        header_fields f;
        // Seeded so the test can see that a failing parse leaves location alone.
        f.location = "untouched";
        ASSERT_EQ(detail::parse_http_headers(c.block, f), c.ok);
        if (!c.ok) {
            EXPECT_EQ(f.location, "untouched");
            continue;
        }
        EXPECT_EQ(f.content_type, c.content_type);
        EXPECT_EQ(f.content_length, c.content_length);
        EXPECT_EQ(f.body_length, c.body_length);
        EXPECT_EQ(f.location, c.location);
    }
}

} // namespace
