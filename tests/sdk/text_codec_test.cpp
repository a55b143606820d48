#include "downloader/text_codec.hpp"

#include <gtest/gtest.h>

namespace {

using namespace larkspire::downloader;

TEST(UrlDecode, Table)
{
    const struct
    {
        std::string in, out;
    } cases[] = {
        {"a+b", "a b"},   {"%41%42", "AB"},
        {"%e9", "\xe9"},  {"%zz", "%zz"}, // junk stays as written: no NUL bytes
        {"% 1", "% 1"},                   // no blanks or signs read as digits
        {"%-1", "%-1"},   {"%4", "%4"},   // one byte before the end
        {"abc%", "abc%"},                 // at the end
        {"%%41", "%A"},   {"%00", std::string(1, '\0')},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(url_decode(c.in), c.out) << c.in;
}

TEST(UrlEncode, Table)
{
    const struct
    {
        std::string in, out;
    } cases[] = {
        {"abcXYZ019", "abcXYZ019"},
        {"!'()*-._", "!'()*-._"},
        {"a b", "a%20b"},
        {"/", "%2F"},
        {"\xe9", "%E9"},
        {"~", "%7E"},
        {"a=b&c", "a%3Db%26c"},
        {std::string("\0\x7f", 2), "%00%7F"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(url_encode(c.in), c.out) << c.in;
    EXPECT_EQ(url_decode(url_encode("any text: /?&=+%")), "any text: /?&=+%");
}

TEST(XmlUnescape, OnePass)
{
    const struct
    {
        std::string in, out;
    } cases[] = {
        {"a &amp; b", "a & b"},  {"&lt;p&gt;", "<p>"},
        {"&apos;&quot;", "'\""}, {"&amp;lt;", "&lt;"}, // an escaped entity is decoded once only
        {"&amp;amp;", "&amp;"},  {"& &am; &", "& &am; &"},
        {"&nbsp;", "&nbsp;"},    {"", ""},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        xml_unescape(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(UnescapeUnicode, FourHexDigits)
{
    const struct
    {
        std::string in, out;
    } cases[] = {
        {"caf\\u00e9", "caf\xc3\xa9"},
        {"AT\\u0026T", "AT&T"}, // letters after the escape are kept
        {"\\u00e9abc", "\xc3\xa9"
                       "abc"},
        {"\\u20AC", "\xe2\x82\xac"},
        {"\\ud83d\\ude00", "\xf0\x9f\x98\x80"}, // a surrogate pair is one character
        {"\\uD83D\\uDE00!", "\xf0\x9f\x98\x80!"},
        {"\\ud83d", "X"},   // lone high surrogate
        {"\\ude00x", "Xx"}, // lone low surrogate
        {"\\ud83d\\u0041", "XA"},
        {"\\u12", "\\u12"}, // too short: stays as text
        {"\\uzzzz", "\\uzzzz"},
        {"\\\\u0041", "\\A"},
        {"plain", "plain"},
        {"\\u002F\\u002f", "//"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unescape_unicode(c.in), c.out) << c.in;
}

TEST(UnescapeUnicode6, SubtractsThePercentPrefix)
{
    EXPECT_EQ(unescape_unicode6("http\\u00253A\\u00252F\\u00252F"), "http://");
    EXPECT_EQ(unescape_unicode6("a\\u00253Ab"), "a:b");
    EXPECT_EQ(unescape_unicode6("\\u0025"), "\\u0025"); // not six characters
    EXPECT_EQ(unescape_unicode6("x"), "x");
}

} // namespace
