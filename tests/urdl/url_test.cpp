/*
 * Tests urdl::url. A table of texts gives the expected components for parses that succeed and
 * checks the failure contract for those that fail: invalid_argument, an empty url, and an
 * exception from the throwing forms. Printing tests hold that to_string output parses back to the
 * same components, both for chosen tricky addresses and for every string of up to five bytes over
 * the delimiter characters. Further tests cover the zero-byte cutoff, path decoding,
 * unescape_path, component masks, comparison and copying.
 */
#include "urdl/url.hpp"

#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using urdl::url;

// One expected parse. A case with ok false only needs its text, because the remaining fields
// default to empty.
struct parse_case
{
    const char* text;
    bool ok;
    const char* protocol = "";
    const char* user_info = "";
    const char* host = "";
    const char* port_text = ""; // as printed by to_string(8) without ':'
    // This is the effective port, filled in from the scheme when the text gives none: 80 for http,
    // 21 for ftp, 443 for https and 0 for file or an unknown scheme.
    unsigned port = 0;
    const char* path = ""; // stored (encoded) path
    const char* query = "";
    const char* fragment = "";
    bool ipv6 = false;
};

// In the successful cases, the scheme is lowercased while the host keeps its case, a missing path
// becomes "/", brackets around an IPv6 host are dropped and recorded as a flag, and query and
// fragment text are kept without their delimiters.
const parse_case parse_cases[] = {
    {"http://www.example.com/watch?v=1#t", true, "http", "", "www.example.com", "", 80, "/watch",
     "v=1", "t", false},
    {"svn+ssh.x-1://h/", true, "svn+ssh.x-1", "", "h", "", 0, "/", "", "", false},
    {"HTTP://WWW.Example.com/", true, "http", "", "WWW.Example.com", "", 80, "/", "", "", false},
    {"http://host", true, "http", "", "host", "", 80, "/", "", "", false},
    {"http://host?q=1", true, "http", "", "host", "", 80, "/", "q=1", "", false},
    {"http://host#frag", true, "http", "", "host", "", 80, "/", "", "frag", false},
    {"http://user:pw@host:8080/p", true, "http", "user:pw", "host", "8080", 8080, "/p", "", "",
     false},
    {"ftp://u@h/", true, "ftp", "u", "h", "", 21, "/", "", "", false},
    {"https://h/", true, "https", "", "h", "", 443, "/", "", "", false},
    {"file:///tmp/x", true, "file", "", "", "", 0, "/tmp/x", "", "", false},
    {"http://[::1]:81/a", true, "http", "", "::1", "81", 81, "/a", "", "", true},
    {"http://[fe80::1]", true, "http", "", "fe80::1", "", 80, "/", "", "", true},
    {"http://h/%41b", true, "http", "", "h", "", 80, "/%41b", "", "", false},
    {"http://h/p?a b", true, "http", "", "h", "", 80, "/p", "a b", "", false},
    {"http://h:65535/", true, "http", "", "h", "65535", 65535, "/", "", "", false},
    {"http://h/a+b!$&'()*,-.:;=@_~", true, "http", "", "h", "", 80, "/a+b!$&'()*,-.:;=@_~", "", "",
     false},
    // The user info runs to the last "@" of the authority: a host never holds one.
    {"http://@a@b/", true, "http", "@a", "b", "", 80, "/", "", "", false},
    {"http://a@b@c:8/p", true, "http", "a@b", "c", "8", 8, "/p", "", "", false},
    {"http://u:p@ss@h/", true, "http", "u:p@ss", "h", "", 80, "/", "", "", false},
    {"http://a:b:c@h:1/", true, "http", "a:b:c", "h", "1", 1, "/", "", "", false},
    {"http://:@h/", true, "http", ":", "h", "", 80, "/", "", "", false},
    {"http://a:@h", true, "http", "a:", "h", "", 80, "/", "", "", false},
    {"http://@h/", true, "http", "", "h", "", 80, "/", "", "", false},
    {"http://u@/", true, "http", "u", "", "", 80, "/", "", "", false},
    {"http://@/", true, "http", "", "", "", 80, "/", "", "", false},
    {"http://@:1", true, "http", "", "", "1", 1, "/", "", "", false},
    {"http://@@", true, "http", "@", "", "", 80, "/", "", "", false},
    {"http://u@h/p@q?x@y#z@w", true, "http", "u", "h", "", 80, "/p@q", "x@y", "z@w", false},
    {"http://h/p@q", true, "http", "", "h", "", 80, "/p@q", "", "", false},
    {"http://h?a@b", true, "http", "", "h", "", 80, "/", "a@b", "", false},
    {"http://h#a@b", true, "http", "", "h", "", 80, "/", "", "a@b", false},
    {"http://h:8/a@b", true, "http", "", "h", "8", 8, "/a@b", "", "", false},
    {"http://u@[::1]:81/", true, "http", "u", "::1", "81", 81, "/", "", "", true},
    {"http://a@b@[::1]/", true, "http", "a@b", "::1", "", 80, "/", "", "", true},
    {"http://[::1]@h/", true, "http", "[::1]", "h", "", 80, "/", "", "", false},
    {"http://h?#", true, "http", "", "h", "", 80, "/", "", "", false},
    // failures
    {"http://u@h:x/", false},
    {"http://a@b@h:/", false},
    {"http://u@[::1/", false},
    {"http://a@[::1]x/", false},
    {"http://[x/@y]@z/", false},
    {"www.example.com/watch", false},
    {"www.example.com/watch?next=http://other.example/x", false},
    {"://host/", false},
    {"1http://host/", false},
    {"ht tp://host/", false},
    {"http:/host/", false},
    {"http:host", false},
    {"http://host:/p", false},
    {"http://host:8a/p", false},
    {"http://host:70000/", false}, // does not fit in 16 bits: refused, never wrapped
    {"http://host:99999999999999999999/", false},
    {"http://[::1/", false},
    {"http://[::1]x/", false},
    {"http://h/%4", false},
    {"http://h/%zz", false},
    {"http://h/a b", false},
    {"http://h/\xc3\xa9", false},
    {"http://h/a\"b", false},
    {"http://h/a<b", false},
    {"", false},
};

TEST(UrlParse, Table)
{
    for (const auto& c : parse_cases) {
        SCOPED_TRACE(c.text);
        boost::system::error_code ec;
        const url u = url::from_string(c.text, ec);
        // A failed parse must leave a default url and raise system_error from both from_string and
        // the string constructor.
        if (!c.ok) {
            EXPECT_EQ(ec, make_error_code(boost::system::errc::invalid_argument));
            EXPECT_TRUE(u == url());
            EXPECT_TRUE(u.protocol().empty() && u.host().empty() && !u.ipv6_host());
            EXPECT_THROW(url::from_string(c.text), boost::system::system_error);
            EXPECT_THROW(url{std::string(c.text)}, boost::system::system_error);
            continue;
        }
        ASSERT_FALSE(ec) << ec.message();
        EXPECT_EQ(u.protocol(), c.protocol);
        EXPECT_EQ(u.user_info(), c.user_info);
        EXPECT_EQ(u.host(), c.host);
        EXPECT_EQ(u.to_string(url::port_component),
                  c.port_text[0] ? std::string(":") + c.port_text : std::string());
        EXPECT_EQ(u.port(), c.port);
        EXPECT_EQ(u.to_string(url::path_component), c.path);
        EXPECT_EQ(u.query(), c.query);
        EXPECT_EQ(u.fragment(), c.fragment);
        EXPECT_EQ(u.ipv6_host(), c.ipv6);

        // Printing every component parses back to an equal value.
        const url again = url::from_string(u.to_string());
        EXPECT_TRUE(again == u) << u.to_string();
    }
}

// Compares every printed or read component, including the IPv6 flag that operator== skips.
void expect_same_components(const url& a, const url& b)
{
    EXPECT_EQ(a.protocol(), b.protocol());
    EXPECT_EQ(a.user_info(), b.user_info());
    EXPECT_EQ(a.host(), b.host());
    EXPECT_EQ(a.to_string(url::port_component), b.to_string(url::port_component));
    EXPECT_EQ(a.to_string(url::path_component), b.to_string(url::path_component));
    EXPECT_EQ(a.query(), b.query());
    EXPECT_EQ(a.fragment(), b.fragment());
    EXPECT_EQ(a.ipv6_host(), b.ipv6_host());
}

// Relative redirects print the current address and parse it again, so printing must never turn
// one address into another.
TEST(UrlPrint, PrintedAddressParsesBackToTheSameComponents)
{
    // These mix '@', ':', brackets, '?' and '#' in places where printing has to keep the component
    // boundaries as parsed. For example, a user info holding '@' or brackets must not print as if
    // it were the host.
    const char* addresses[] = {
        "http://@a@b/",
        "http://@@@/",
        "http://a@b@c@d:80/x@y",
        "http://u:p:q@h:8080/p?q=a@b#f@g",
        "http://:@:1",
        "http://@[::1]",
        "http://@[::1]:81?x#y",
        "http://[::1]@[::2]:3/",
        "http://[a]@b/",
        "http://a[b@c]/",
        "http://[x/@y]/",
        "http://@[x?@y]",
        "http://a[b/",
        "HTTP://@H?#",
        "http://h?@#@",
        "http://h#?@/",
        "http://u@h/%40?%40#%40",
        "file:///tmp/a@b",
        "file://@/",
    };
    for (const char* text : addresses) {
        SCOPED_TRACE(text);
        boost::system::error_code ec;
        const url u = url::from_string(text, ec);
        ASSERT_FALSE(ec);
        const std::string printed = u.to_string();
        const url again = url::from_string(printed, ec);
        ASSERT_FALSE(ec) << printed;
        expect_same_components(u, again);
        // Printing the reparsed value must give the same text again, so printing is stable after
        // one round.
        EXPECT_EQ(again.to_string(), printed);
    }
}

// Every short address over the characters that delimit components round-trips through printing.
TEST(UrlPrint, RoundTripHoldsForEveryShortAddress)
{
    const std::string alphabet = "@:/?#[]a1%";
    const std::size_t max_length = 5;
    std::size_t parsed = 0;
    std::string tail;
    std::vector<std::size_t> digits;
    // digits is a little-endian counter over alphabet indexes. The loop ends once it grows to six
    // digits, past max_length.
    while (digits.size() <= max_length) {
        tail.clear();
        for (std::size_t d : digits)
            tail += alphabet[d];
        const std::string text = "http://" + tail;
        boost::system::error_code ec;
        const url u = url::from_string(text, ec);
        if (!ec) {
            ++parsed;
            const std::string printed = u.to_string();
            const url again = url::from_string(printed, ec);
            if (ec || again.to_string() != printed || again.user_info() != u.user_info() ||
                again.host() != u.host() || again.ipv6_host() != u.ipv6_host() || !(again == u)) {
                ADD_FAILURE() << "\"" << text << "\" printed as \"" << printed << "\"";
                return;
            }
        }
        // Next string: count in base alphabet.size(), growing the length when every digit wraps.
        std::size_t i = 0;
        for (; i < digits.size(); ++i) {
            if (++digits[i] < alphabet.size())
                break;
            digits[i] = 0;
        }
        if (i == digits.size())
            digits.push_back(0);
    }
    // This proves that the enumeration really exercised the round trip rather than only hitting
    // failures.
    EXPECT_GT(parsed, 1000u);
}

TEST(UrlParse, ThrowingFormCarriesInvalidArgument)
{
    try {
        url::from_string("no scheme here");
        FAIL() << "expected an exception";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code(), make_error_code(boost::system::errc::invalid_argument));
    }
}

TEST(UrlParse, StringFormStopsAtTheFirstZeroByte)
{
    // The explicit length of 12 keeps the zero byte inside the std::string. The parse ends at it,
    // so the path is "/a".
    const std::string text("http://h/a\0b", 12);
    const url u = url::from_string(text);
    EXPECT_EQ(u.to_string(url::path_component), "/a");
}

// path() decodes percent escapes: "%41" becomes 'A' and "%2f" becomes '/'. '+' is kept as it is,
// and a default url has an empty path.
TEST(UrlParse, PathAccessorDecodes)
{
    EXPECT_EQ(url("http://h/%41b%2f").path(), "/Ab/");
    EXPECT_EQ(url("http://h/a+b").path(), "/a+b");
    EXPECT_EQ(url().path(), "");
}

// "%00" decodes to a zero byte and hex digits may be either case. A lone "%f" and the bytes '|',
// '^' and '`' make unescape_path return false.
TEST(UrlParse, UnescapePath)
{
    std::string out;
    EXPECT_TRUE(url::unescape_path("/a%00b", out));
    EXPECT_EQ(out, std::string("/a\0b", 4));
    EXPECT_TRUE(url::unescape_path("%fF", out));
    EXPECT_EQ(out, "\xff");
    EXPECT_FALSE(url::unescape_path("%f", out));
    EXPECT_FALSE(url::unescape_path("a|b", out));
    EXPECT_FALSE(url::unescape_path("a^b", out));
    EXPECT_FALSE(url::unescape_path("a`b", out));
}

// The expected texts show that mask 48 prints path and query and mask 12 prints host and port. A
// trailing '?' with an empty query is not printed. An IPv6 host prints with its brackets again.
TEST(UrlPrint, ComponentMasks)
{
    const url u("http://user@host:8080/p%20q?x=1#f");
    const url plain("http://host/p");
    const url ends_with_question("http://host/p?");
    const url v6("http://[::1]:81/a");
    struct
    {
        const url& value;
        int mask;
        const char* text;
    } cases[] = {
        {u, 48, "/p%20q?x=1"},
        {u, 12, "host:8080"},
        {u, url::all_components, "http://user@host:8080/p%20q?x=1#f"},
        {u, url::protocol_component | url::host_component, "http://host"},
        {u, url::user_info_component, "user@"},
        {u, url::fragment_component, "#f"},
        {plain, 48, "/p"},
        {plain, 12, "host"},
        {ends_with_question, 48, "/p"},
        {v6, 12, "[::1]:81"},
        {url(), url::host_component, ""},
        {url(), url::all_components, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.to_string(c.mask), c.text) << c.mask;
}

// The protocol is compared without regard to case, since it is stored lowercased, but the host is
// case-sensitive. Order is decided component by component: protocol first, then host, port and
// query.
TEST(UrlCompare, EqualityAndOrder)
{
    EXPECT_TRUE(url("http://h/a") == url("HTTP://h/a"));
    EXPECT_TRUE(url("http://h/a") != url("http://H/a"));
    EXPECT_TRUE(url("http://a/") < url("http://b/"));
    EXPECT_TRUE(url("ftp://z/") < url("http://a/"));
    EXPECT_TRUE(url("http://h:1/") < url("http://h:2/"));
    EXPECT_TRUE(url("http://h/a?1") < url("http://h/a?2"));
    EXPECT_FALSE(url("http://h/a") < url("http://h/a"));
    // Bytes compare unsigned.
    EXPECT_TRUE(url("http://h/a?z") < url("http://h/a?\xc3"));

    // The IPv6 flag is not compared.
    const url bracketed("http://[ab]/");
    const url bare("http://ab/");
    EXPECT_TRUE(bracketed.ipv6_host());
    EXPECT_FALSE(bare.ipv6_host());
    EXPECT_TRUE(bracketed == bare);
}

// The IPv6 flag is checked separately because printing alone cannot show that it was copied.
TEST(UrlCopy, CopyAndAssignKeepEveryField)
{
    const url original("http://u@[::2]:9/p?q#f");
    url copy(original);
    url assigned;
    assigned = original;
    for (const url* u : {&copy, &assigned}) {
        EXPECT_EQ(u->to_string(), original.to_string());
        EXPECT_TRUE(u->ipv6_host());
    }
}

} // namespace
