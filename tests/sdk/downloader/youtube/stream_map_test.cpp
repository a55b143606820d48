// Stream maps of the video information reply and the format table: plain strings, no network.

#include "downloader/youtube/video_parser.hpp"

#include <gtest/gtest.h>

namespace {

using namespace larkspire::downloader::youtube;

TEST(YoutubeStreamMap, SplitTakesUrlBeforeItagWithSomethingBetween)
{
    std::vector<std::string> urls;
    std::vector<int> itags;
    split_stream_map("url=http%3A%2F%2Fa%2F1&type=x&itag=22,"
                     "itag=18&url=http%3A%2F%2Fa%2F2,"               // itag first: skipped
                     "url=http%3A%2F%2Fa%2F3&itag=34,"               // nothing between: skipped
                     ",url=http%3A%2F%2Fa%2F4&q=1&itag=99999999999," // no such format: skipped
                     "url=http%3A%2F%2Fa%2F5&q=1&itag=99",
                     urls, itags);
    EXPECT_EQ(urls, (std::vector<std::string>{"http://a/1", "http://a/5"}));
    EXPECT_EQ(itags, (std::vector<int>{22, 99}));
}

TEST(YoutubeStreamMap, CurrentMapNeedsATrailingAmpersandElseTheOldMapIsRead)
{
    const struct
    {
        const char* info;
        std::vector<std::string> urls;
        std::vector<int> itags;
    } cases[] = {
        {"a=1&url_encoded_fmt_stream_map=url%3Dhttp%253A%252F%252Fh%252Fv%26t%3D1%26itag%3D18&z",
         {"http://h/v"},
         {18}},
        // The map is the last key: no streams from it, and no old map either.
        {"url_encoded_fmt_stream_map=url%3Dhttp%253A%252F%252Fh%252Fv%26t%3D1%26itag%3D18", {}, {}},
        {"fmt_url_map=22%7Chttp%3A%2F%2Fh%2Fvideoplayback%3Fid%3D1%2C43%7Chttp%3A%2F%2Fh%2F"
         "videoplayback%3Fid%3D2&url_encoded_fmt_stream_map=url%3Dx",
         {"http://h/videoplayback?id=1", "http://h/videoplayback?id=2"},
         {22, 43}},
        {"status=fail", {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> urls;
        std::vector<int> itags;
        parse_format_maps(c.info, urls, itags);
        EXPECT_EQ(urls, c.urls) << c.info;
        EXPECT_EQ(itags, c.itags) << c.info;
    }
}

TEST(YoutubeStreamMap, OldMapEntriesRunToTheNextBarAndOnlyVideoplaybackAddressesCount)
{
    std::vector<std::string> urls;
    std::vector<int> itags;
    split_fmt_url_map("5|http://h/videoplayback?sparams=id,expire&x=1,34|http://h/other,"
                      "18|http://h/videoplayback?b",
                      urls, itags);
    EXPECT_EQ(urls, (std::vector<std::string>{"http://h/videoplayback?sparams=id,expire&x=1",
                                              "http://h/videoplayback?b"}));
    EXPECT_EQ(itags, (std::vector<int>{5, 18}));
}

TEST(YoutubeStreamMap, StripTrailingNumberRemovesOnlyAFinalCommaAndDigits)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"http://h/v?id=1,34", "http://h/v?id=1"},
        {"http://h/v?sparams=id,expire&x=1,34", "http://h/v?sparams=id,expire&x=1"},
        {"http://h/v?a=1,2,3", "http://h/v?a=1,2"},
        {"http://h/v?a=1,x", "http://h/v?a=1,x"},
        {"http://h/v?a=1,", "http://h/v?a=1,"},
        {"http://h/v", "http://h/v"},
        {",5", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(strip_trailing_number(c.in), c.out) << c.in;
}

TEST(YoutubeStreamMap, FormatTable)
{
    const int table[][5] = {
        {5, 7, 2, 3, 3},  {18, 6, 3, 2, 2}, {22, 4, 3, 2, 2}, {34, 6, 2, 2, 2},
        {35, 5, 2, 2, 2}, {37, 3, 3, 2, 2}, {38, 2, 3, 2, 2}, {43, 6, 5, 5, 5},
        {44, 5, 5, 5, 5}, {45, 4, 5, 5, 5}, {99, 1, 1, 1, 1}, {0, 1, 1, 1, 1},
    };
    for (const auto& row : table) {
        int q = 0, c = 0, v = 0, a = 0;
        itag_format(row[0], q, c, v, a);
        EXPECT_EQ(q, row[1]) << row[0];
        EXPECT_EQ(c, row[2]) << row[0];
        EXPECT_EQ(v, row[3]) << row[0];
        EXPECT_EQ(a, row[4]) << row[0];
    }
}

TEST(YoutubeStreamMap, EmbeddedAddresses)
{
    EXPECT_TRUE(is_embedded_url("http://www.youtube.com/embed/VID"));
    EXPECT_FALSE(is_embedded_url("http://www.youtube.com/embed/VID?feature=player_embedded"));
    EXPECT_FALSE(is_embedded_url("http://www.youtube.com/watch?v=VID&feature=player_embedded"));
    EXPECT_FALSE(is_embedded_url("http://www.youtube.com/watch?v=VID"));
}

} // namespace
