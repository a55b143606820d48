#include <exception>
#include <ostream>
#include <string>

#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include "downloader/url_parser.hpp"
#include "support/test_names.hpp"

namespace {

using larkspire::downloader::url_parser;

TEST(NormalizeUrlTest, AddsSchemeOnlyWhenNoneIsPresent)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"www.youtube.com/watch?v=abc", "http://www.youtube.com/watch?v=abc"},
        {"https://www.youtube.com/watch?v=abc", "https://www.youtube.com/watch?v=abc"},
        {"http://vimeo.com/123", "http://vimeo.com/123"},
        // The test is "contains", not "starts with".
        {"example.com/r?to=http://vimeo.com/1", "example.com/r?to=http://vimeo.com/1"},
        {"HTTP://vimeo.com/1", "http://HTTP://vimeo.com/1"},
        // Copied addresses often carry a line break or spaces around them.
        {"  www.youtube.com/watch?v=abc\r\n", "http://www.youtube.com/watch?v=abc"},
        {"\thttp://vimeo.com/123 \n", "http://vimeo.com/123"},
        {"", "http://"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, url_parser::normalize_url(c.in)) << '"' << c.in << '"';
}

struct site_case
{
    const char* name;
    const char* url;
    url_parser::SiteId site;
};

std::ostream& operator<<(std::ostream& os, const site_case& c)
{
    return os << '"' << c.url << "\" -> " << static_cast<int>(c.site);
}

class DetectSiteTest : public ::testing::TestWithParam<site_case>
{
};

TEST_P(DetectSiteTest, RecognisesTheHost)
{
    EXPECT_EQ(GetParam().site, url_parser::detect_site(GetParam().url));
}

INSTANTIATE_TEST_SUITE_P(
    UrlParser, DetectSiteTest,
    ::testing::Values(
        site_case{"youtube_without_scheme", "www.youtube.com/watch?v=abc",
                  url_parser::site_youtube},
        site_case{"youtube_https", "https://www.youtube.com/watch?v=abc", url_parser::site_youtube},
        site_case{"youtube_mobile", "http://m.youtube.com/watch?v=abc", url_parser::site_youtube},
        site_case{"youtube_nocookie_embed", "http://www.youtube-nocookie.com/embed/abc",
                  url_parser::site_youtube},
        site_case{"youtu_be", "http://youtu.be/abc", url_parser::site_youtube},
        site_case{"xnxx", "http://www.xnxx.com/video123/title", url_parser::site_xnxx},
        site_case{"vimeo", "http://vimeo.com/123456", url_parser::site_vimeo},
        site_case{"dailymotion", "http://www.dailymotion.com/video/xabc",
                  url_parser::site_dailymotion},
        site_case{"facebook", "http://www.facebook.com/video/video.php?v=1",
                  url_parser::site_facebook},
        site_case{"megavideo", "http://www.megavideo.com/?v=ABC", url_parser::site_megavideo},
        site_case{"metacafe", "http://www.metacafe.com/watch/1/title/", url_parser::site_metacafe},
        site_case{"unknown_host", "http://www.example.com/", url_parser::site_unknown},
        // Only the host counts.
        site_case{"keyword_in_path", "http://www.example.com/youtube/watch?v=abc",
                  url_parser::site_unknown},
        site_case{"keyword_in_query", "http://www.example.com/?u=vimeo.com",
                  url_parser::site_unknown},
        site_case{"keyword_in_user_info", "http://youtube:secret@example.com/",
                  url_parser::site_unknown},
        // Host names are case-insensitive.
        site_case{"upper_case_youtube", "http://WWW.YOUTUBE.COM/watch?v=abc",
                  url_parser::site_youtube},
        site_case{"capitalised_vimeo_without_scheme", "Vimeo.com/123", url_parser::site_vimeo},
        site_case{"upper_case_youtu_be", "http://YOUTU.BE/abc", url_parser::site_youtube},
        // The first keyword in the table decides.
        site_case{"youtube_before_vimeo", "http://vimeo.youtube.com/", url_parser::site_youtube},
        site_case{"xnxx_before_facebook", "http://facebook.xnxx.com/", url_parser::site_xnxx},
        // Surrounding white space of a pasted address.
        site_case{"surrounding_white_space", "  http://vimeo.com/123\r\n", url_parser::site_vimeo},
        site_case{"empty_address", "", url_parser::site_unknown}),
    testsupport::by_name());

TEST(DetectSiteErrorTest, MalformedAddressThrowsSystemError)
{
    const char* malformed[] = {
        // Contains "http://" in its query, so it is not given a scheme and does not parse.
        "www.youtube.com/watch?v=abc&t=1:05&next=http://vimeo.com/1",
        "www.youtube.com/watch?v=abc&next=http://vimeo.com/1",
        "http://www.youtube.com:/watch",
        "http://www.youtube.com/watch path",
        "http://[::1/",
    };
    for (const char* url : malformed) {
        EXPECT_THROW(url_parser::detect_site(url), boost::system::system_error) << url;
        EXPECT_THROW(url_parser::is_playlist(url), boost::system::system_error) << url;
    }
}

TEST(IsPlaylistTest, OnlyYouTubeAddressesWithAList)
{
    const struct
    {
        const char* url;
        bool playlist;
    } cases[] = {
        {"http://www.youtube.com/watch?v=abc&list=PL123", true},
        {"www.youtube.com/playlist?list=PL123", true},
        {"http://www.youtube.com/watch?v=abc&feature=plpp&playnext_from=PL&playlist=PL1", true},
        {"http://www.youtube.com/watch?v=abc&list=", true},
        {"http://www.youtube.com/watch?v=abc", false},
        {"http://www.youtube.com/watch?v=abc&LIST=PL1", false},
        {"http://vimeo.com/123?list=PL1", false},
        {"http://www.example.com/?list=1&u=youtube", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.playlist, url_parser::is_playlist(c.url)) << c.url;
}

TEST(UrlParserExceptionTest, WithoutMessageWhatIsEmpty)
{
    try {
        throw url_parser::exception(1);
    } catch (const std::exception& e) {
        EXPECT_STREQ("", e.what());
        const auto* parser_error = dynamic_cast<const url_parser::exception*>(&e);
        ASSERT_NE(nullptr, parser_error);
        EXPECT_EQ(1, parser_error->code());
        return;
    }
    FAIL() << "not caught as std::exception";
}

TEST(UrlParserExceptionTest, KeepsACopyOfTheMessage)
{
    std::string text = "page not received";
    const url_parser::exception error(1, text.c_str());
    text.assign(text.size(), '#');
    EXPECT_STREQ("page not received", error.what());
    const url_parser::exception copy = error;
    EXPECT_STREQ("page not received", copy.what());
    EXPECT_EQ(1, copy.code());
}

} // namespace
