// Stream maps of the video information reply and the format table: plain strings, no network.

#include "downloader/youtube/video_parser.hpp"

#include <gtest/gtest.h>

namespace {

using namespace larkspire::downloader::youtube;

// Commas separate entries, and empty entries are ignored. Each entry needs a non-empty url= value,
// and at least one character between that value's ampersand and the first itag= followed by
// digits. The url is percent-decoded once. An itag too large for an int is skipped, but 99, which
// the format table does not know, is kept.
TEST(YoutubeStreamMap, SplitTakesUrlBeforeItagWithSomethingBetween)
{
    std::vector<std::string> urls;
    std::vector<int> itags;
    split_stream_map("url=http%3A%2F%2Fa%2F1&type=x&itag=22,"
                     "url=&url=b&itag=x&itag=7&itag=8,"              // the first whole head, digits
                     "xurl=c&&itag=3,"                               // a head inside a word counts
                     "url=d&itag=,"                                  // no digits: skipped
                     "itag=18&url=http%3A%2F%2Fa%2F2,"               // itag first: skipped
                     "url=http%3A%2F%2Fa%2F3&itag=34,"               // nothing between: skipped
                     ",url=http%3A%2F%2Fa%2F4&q=1&itag=99999999999," // no such format: skipped
                     "url=http%3A%2F%2Fa%2F5&q=1&itag=99",
                     urls, itags);
    EXPECT_EQ(urls, (std::vector<std::string>{"http://a/1", "b", "c", "http://a/5"}));
    EXPECT_EQ(itags, (std::vector<int>{22, 7, 3, 99}));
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
        // The first key with a value before an ampersand.
        {"url_encoded_fmt_stream_map=&url_encoded_fmt_stream_map=url%3Dv%26q%3D1%26itag%3D5&",
         {"v"},
         {5}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> urls;
        std::vector<int> itags;
        parse_format_maps(c.info, urls, itags);
        EXPECT_EQ(urls, c.urls) << c.info;
        EXPECT_EQ(itags, c.itags) << c.info;
    }
}

// An information reply built to make the map lookups rescan it from every position (a key or
// an entry head over and over, never completed) gives no streams, in one pass, without throwing.
TEST(YoutubeStreamMap, CraftedRepetitionsGiveNoStreamsWithoutThrowing)
{
    const auto times = [](const std::string& piece, int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += piece;
        return text;
    };
    const std::string replies[] = {
        times("url_encoded_fmt_stream_map=a", 20000),
        times("fmt_url_map=a", 20000),
        "url_encoded_fmt_stream_map=" + times("url%3Da%26", 20000) + "&",
    };
    for (const auto& info : replies) {
        std::vector<std::string> urls;
        std::vector<int> itags;
        EXPECT_NO_THROW(parse_format_maps(info, urls, itags)) << info.substr(0, 40);
        EXPECT_TRUE(urls.empty());
        EXPECT_TRUE(itags.empty());
    }
    std::vector<std::string> urls;
    std::vector<int> itags;
    EXPECT_NO_THROW(split_stream_map(times("url=a&", 20000), urls, itags));
    EXPECT_TRUE(urls.empty());
    // The same 20000 heads followed by one itag form a single entry. The first head wins: url "a",
    // itag 5.
    EXPECT_NO_THROW(split_stream_map(times("url=a&", 20000) + "itag=5", urls, itags));
    EXPECT_EQ(urls, std::vector<std::string>{"a"});
    EXPECT_EQ(itags, std::vector<int>{5});
}

TEST(YoutubeStreamMap, OldMapEntriesRunToTheNextBarAndOnlyVideoplaybackAddressesCount)
{
    std::vector<std::string> urls;
    std::vector<int> itags;
    // Each address runs to the next bar, so commas inside it stay. The ",34" in front of that bar
    // is the next itag and is cut off by strip_trailing_number. The "other" address has no
    // videoplayback in it, so it is dropped together with its 34.
    split_fmt_url_map("5|http://h/videoplayback?sparams=id,expire&x=1,34|http://h/other,"
                      "18|http://h/videoplayback?b",
                      urls, itags);
    EXPECT_EQ(urls, (std::vector<std::string>{"http://h/videoplayback?sparams=id,expire&x=1",
                                              "http://h/videoplayback?b"}));
    EXPECT_EQ(itags, (std::vector<int>{5, 18}));
}

// Only a final comma followed by one or more digits that run to the end is removed, and only once.
// ",5" becomes empty, while a trailing comma alone or ",x" stays.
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
    // Each row gives an itag and the four values itag_format writes back, in argument order. The
    // unknown itags 99 and 0 give 1 for all four.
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
    // Only the bare /embed/ address is taken as embedded. Adding a query, even
    // feature=player_embedded, or using a watch address gives false.
    EXPECT_TRUE(is_embedded_url("http://www.youtube.com/embed/VID"));
    EXPECT_FALSE(is_embedded_url("http://www.youtube.com/embed/VID?feature=player_embedded"));
    EXPECT_FALSE(is_embedded_url("http://www.youtube.com/watch?v=VID&feature=player_embedded"));
    EXPECT_FALSE(is_embedded_url("http://www.youtube.com/watch?v=VID"));
}

} // namespace
