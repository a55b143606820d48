// Value lookups in YouTube pages: plain strings, no network.

#include "downloader/youtube/page_helpers.hpp"

#include <gtest/gtest.h>

namespace {

using namespace larkspire::downloader::youtube;

TEST(YoutubePageHelpers, AddressesAreOnTheSiteHost)
{
    EXPECT_EQ(watch_url("VID"), "http://www.youtube.com/watch?v=VID");
    EXPECT_EQ(embed_url("VID"), "http://www.youtube.com/embed/VID");
    EXPECT_EQ(video_info_url("a b&c", "&el=$el"),
              "http://www.youtube.com/get_video_info?video_id=a%20b%26c&el=$el");
}

TEST(YoutubePageHelpers, ConfigLookupsTakeTheLastKeyAfterTheMarkerElseTheFirstAnywhere)
{
    const struct
    {
        const char* page;
        const char* key;
        bool found;
        const char* value;
    } cases[] = {
        // After the marker the greedy head reaches the last occurrence of the key.
        {"'PLAYER_CONFIG': {\"video_id\": \"one\"}\n\"video_id\": \"two\"", "video_id", true,
         "two"},
        // Without the marker the first occurrence in the page wins.
        {"\"video_id\": \"one\" \"video_id\": \"two\"", "video_id", true, "one"},
        // An empty value counts as found.
        {"{\"t\" : \"\"}", "t", true, ""},
        // The value stops at the first quote: escapes are not read.
        {"{\"title\": \"say \\\"hi\\\"\"}", "title", true, "say \\"},
        {"{\"other\": \"x\"}", "video_id", false, ""},
        // The marker must be in single quotes and followed by a brace.
        {"\"PLAYER_CONFIG\": {\"t\": \"a\"} \"t\": \"b\"", "t", true, "a"},
        // The key may follow the brace at once; a marker whose brace is missing does not count.
        {"\"t\": \"a\" 'PLAYER_CONFIG' :\n{\"t\": \"b\"", "t", true, "b"},
        {"'PLAYER_CONFIG': [\"t\": \"a\"] \"t\": \"b\" \"t\": \"c\"", "t", true, "a"},
        {"'PLAYER_CONFIG': x 'PLAYER_CONFIG': {\"t\": \"a\"} \"t\": \"b\"", "t", true, "b"},
        // Keys before the marker are not the configuration's: the first one anywhere is used.
        {"\"t\": \"a\" \"t\": \"b\" 'PLAYER_CONFIG': {}", "t", true, "a"},
        // The last key after the marker that has a whole value, not merely the last key.
        {"'PLAYER_CONFIG': {\"t\": \"a\", \"t\": 5, \"t\": \"open", "t", true, "a"},
        // Keys sharing a quote are each seen.
        {"\"t\"t\": \"v\"", "t", true, "v"},
    };
    for (const auto& c : cases) {
        std::string value;
        EXPECT_EQ(find_config_string(c.page, c.key, value), c.found) << c.page;
        EXPECT_EQ(value, c.value) << c.page;
    }
}

TEST(YoutubePageHelpers, NumbersAndLength)
{
    const struct
    {
        const char* page;
        std::int64_t seconds;
    } cases[] = {
        {"'PLAYER_CONFIG': {\"length_seconds\": 61}", 61},
        // A quoted number is "found" with empty digits in the configuration: 0, and the plain
        // JSON form further on is not tried.
        {"'PLAYER_CONFIG': {\"length_seconds\": \"12\"} ", 0},
        {"{\"length_seconds\":\"12\"} {\"length_seconds\": 7}", 0},
        {"{\"length_seconds\" : 3600}", 3600},
        {"no length here", 0},
        // Beyond 32 bits stays exact; beyond int64 is unknown.
        {"{\"length_seconds\": 4294967296}", 4294967296LL},
        {"{\"length_seconds\": 99999999999999999999}", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(get_length_seconds(c.page), c.seconds) << c.page;

    std::string digits = "unchanged";
    EXPECT_TRUE(find_json_number("\"n\": x", "n", digits));
    EXPECT_EQ(digits, "");
    EXPECT_FALSE(find_player_config_number("\"n\": 5", "n", digits));
}

// Pages are read from any host that counts as the site: a page built to make the lookups slow
// (the marker or a key over and over, no value) is read in one pass and gives "not found".
TEST(YoutubePageHelpers, CraftedRepetitionsAreNotFoundWithoutThrowing)
{
    const auto times = [](const std::string& piece, int n) {
        std::string page;
        for (int i = 0; i < n; ++i)
            page += piece;
        return page;
    };
    const std::string pages[] = {
        times("'PLAYER_CONFIG': {", 5000),
        times("'PLAYER_CONFIG'    ", 5000),
        "'PLAYER_CONFIG': {" + times("\"title\": x", 5000),
        times("\"video_id\"" + std::string(20, ' '), 5000),
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.substr(0, 40));
        std::string out = "unchanged";
        EXPECT_NO_THROW(EXPECT_FALSE(find_config_string(page, "video_id", out)));
        EXPECT_NO_THROW(EXPECT_FALSE(find_config_number(page, "length_seconds", out)));
        EXPECT_NO_THROW(EXPECT_FALSE(find_player_config_string(page, "t", out)));
        EXPECT_EQ(out, "unchanged");
        EXPECT_NO_THROW(EXPECT_EQ(get_video_id(page), ""));
        EXPECT_NO_THROW(EXPECT_EQ(get_length_seconds(page), 0));
        std::string title = "Unknown";
        EXPECT_NO_THROW(get_title(page, title));
        EXPECT_EQ(title, "Unknown");
    }
}

TEST(YoutubePageHelpers, IdsAndWatchIds)
{
    EXPECT_EQ(get_video_id("{\"video_id\": \"abc\"}"), "abc");
    EXPECT_EQ(get_video_id("nothing"), "");
    EXPECT_EQ(get_t_param("'PLAYER_CONFIG': {\"t\": \"TOK\"}"), "TOK");
    EXPECT_EQ(get_t_param("nothing"), "");

    const struct
    {
        const char* page;
        bool found;
        const char* id;
    } cases[] = {
        {"<a href=\"/watch?v=ab_C-1&amp;x\">", true, "ab_C-1"},
        {"watch?v=ab\"", true, "ab"},
        {"watch?v=ab cd", true, "ab"},
        {"watch?v=ab\\/x", true, "ab"},
        {"watch?v=first watch?v=second", true, "first"},
        {"{\"video_id\": \"json\"}", true, "json"},
        {"watch?v=\"", false, ""},
        {"nothing", false, ""},
    };
    for (const auto& c : cases) {
        std::string id;
        EXPECT_EQ(find_watch_id(c.page, id), c.found) << c.page;
        EXPECT_EQ(id, c.id) << c.page;
    }
}

TEST(YoutubePageHelpers, TitleTakesTheMetaElementElseTheConfigurationAndDecodesReferences)
{
    const struct
    {
        const char* page;
        const char* title;
    } cases[] = {
        {"<meta name=\"title\" content=\"A &amp; B &#39;x&#39;\">", "A & B 'x'"},
        {"<meta name=\"title\" content=\"\">{\"title\": \"config\"}", ""},
        {"{\"title\": \"caf&#233; &#8217;n&#8217; &lt;b&gt;\"}",
         "caf\xC3\xA9 \xE2\x80\x99n\xE2\x80\x99 <b>"},
        // Numeric references first, then the named ones: "&#38;amp;" is "&amp;" and then "&".
        {"<meta name=\"title\" content=\"&#38;amp;\">", "&"},
        // NUL, control characters and numbers beyond any character are dropped.
        {"<meta name=\"title\" content=\"a&#0;b&#10;c&#99999999999;d\">", "abcd"},
        // Attributes in another order, or single quotes, are not the title element.
        {"<meta content=\"x\" name=\"title\">", "Unknown"},
        {"<meta\nname = \"title\"\n content= \"lines\">", "lines"},
    };
    for (const auto& c : cases) {
        std::string title = "Unknown";
        get_title(c.page, title);
        EXPECT_EQ(title, c.title) << c.page;
    }
}

TEST(YoutubePageHelpers, ThumbnailAddressPrefersOgImageOverIurl)
{
    const std::string og = "<meta property=\"og:image\" content=\"http://i.ytimg.com/og.jpg\">";
    const std::string iurl = "{\"iurl\": \"http:\\/\\/i.ytimg.com\\/vi\\/x\\/0.jpg\"}";
    EXPECT_EQ(get_thumbnail_url(og + iurl), "http://i.ytimg.com/og.jpg");
    EXPECT_EQ(get_thumbnail_url(iurl), "http://i.ytimg.com/vi/x/0.jpg");
    EXPECT_EQ(get_thumbnail_url("nothing"), "");
    std::string out;
    ASSERT_TRUE(get_iurl(iurl, out));
    EXPECT_EQ(out, "http://i.ytimg.com/vi/x/0.jpg");
}

TEST(YoutubePageHelpers, DownloadDataOfAnEmptyOrLocalAddressIsNull)
{
    EXPECT_FALSE(download_data(""));
    EXPECT_FALSE(download_data("file:///dev/zero"));
    EXPECT_FALSE(download_data("not a url"));
    EXPECT_FALSE(download_thumbnail("<meta property=\"og:image\" content=\"file:///etc/passwd\">"));
}

} // namespace
