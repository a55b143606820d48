/*
 * Checks the helpers that describe and choose among a list's items. quality_from_height maps a
 * pixel height to a quality band, and container_from_mime_type maps an exact MIME type to a
 * container. media_container prefers that mapped type over the item's recorded container, and
 * quality_less orders items by quality. format_summary keeps one entry per quality, while
 * format_match_score and closest_format rate items against a wanted quality and container. Items
 * come from make_item, and make_list wraps them in a resolved list.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "downloader/media_format.hpp"
#include "media_test_support.hpp"

namespace {

using namespace larkspire::downloader;
using media_test::make_item;

// A resolved list whose body holds only the items. Title, thumbnail and the other fields keep
// their defaults.
media_download_list_ptr make_list(const std::vector<media_download_item>& items)
{
    auto body = boost::make_shared<media_download_list::Impl>();
    body->items = items;
    return boost::make_shared<media_download_list>(body, true);
}

TEST(QualityFromHeightTest, FollowsTheBands)
{
    const struct
    {
        std::int32_t height;
        std::int32_t quality;
    } cases[] = {{-480, 1}, {0, 1},    {1, 1},    {2, 7},         {240, 7},      {241, 6},
                 {360, 6},  {361, 5},  {480, 5},  {481, 4},       {720, 4},      {721, 3},
                 {1080, 3}, {1081, 2}, {2160, 2}, {INT32_MAX, 2}, {INT32_MIN, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.quality, quality_from_height(c.height)) << "height " << c.height;
}

TEST(ContainerFromMimeTypeTest, MatchesExactTypesOnly)
{
    const struct
    {
        const char* mime;
        std::int32_t container;
    } cases[] = {{"video/flv", 2},
                 {"video/x-flv", 2},
                 {"video/mp4", 3},
                 {"video/3gpp", 4},
                 {"video/webm", 5},
                 {"VIDEO/MP4", 1},
                 {"video/mp4; codecs=\"avc1.42001E, mp4a.40.2\"", 1},
                 {" video/mp4", 1},
                 {"video/quicktime", 1},
                 {"text/html", 1},
                 {"", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.container, container_from_mime_type(c.mime)) << '"' << c.mime << '"';
}

TEST(MediaContainerTest, ContentTypeFirstThenRecordedContainer)
{
    // An unplaced content type falls back to the container recorded in info, here 3. A placed type
    // wins over the recorded one: webm gives 5 over 3, and x-flv gives 2 over 4.
    EXPECT_EQ(3, media_container(make_item(4, "application/octet-stream", 3)));
    EXPECT_EQ(5, media_container(make_item(4, "video/webm", 3)));
    EXPECT_EQ(2, media_container(make_item(4, "video/x-flv", 4)));
    EXPECT_EQ(1, media_container(make_item(4, "", 1)));
}

TEST(QualityLessTest, SortsUnknownFirstThenBestToWorst)
{
    std::vector<media_download_item> items;
    for (const std::int32_t q : {6, 1, 7, 2, 4, 3, 5})
        items.push_back(make_item(q));
    std::sort(items.begin(), items.end(), quality_less);
    std::vector<std::int32_t> order;
    for (const media_download_item& item : items)
        order.push_back(item.quality());
    EXPECT_EQ((std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7}), order);
    // Equal qualities are not less, as std::sort's strict weak ordering requires.
    EXPECT_FALSE(quality_less(make_item(4), make_item(4)));
}

TEST(FormatSummaryTest, OneEntryPerQualityFromTheFirstItemMet)
{
    // Quality 6 is met first, yet the summary lists quality 4 first. Each entry copies the
    // container and codecs of the first item met with that quality, here from the first list. The
    // empty list adds nothing.
    const std::vector<media_download_list_ptr> lists = {
        make_list({make_item(6, "video/x-flv", 1, 2), make_item(4, "video/mp4", 1, 3)}),
        make_list({make_item(4, "video/webm", 1, 5), make_item(6, "video/mp4", 1, 5)}),
        make_list({}),
    };
    const std::vector<format_entry> summary = format_summary(lists);
    ASSERT_EQ(2u, summary.size());
    EXPECT_EQ(4, summary[0].quality);
    EXPECT_EQ(3, summary[0].container);
    EXPECT_EQ(3, summary[0].video_codec);
    EXPECT_EQ(3, summary[0].audio_codec);
    EXPECT_EQ(6, summary[1].quality);
    EXPECT_EQ(2, summary[1].container);
    EXPECT_EQ(2, summary[1].video_codec);
    EXPECT_TRUE(format_summary({}).empty());
}

TEST(FormatMatchScoreTest, ScoresByContainerAndQualityDistance)
{
    const struct
    {
        std::int32_t a, b, c, d;
        int score;
    } cases[] = {{5, 3, 5, 3, 100}, {4, 3, 5, 3, 49}, {6, 2, 5, 3, 24},  {5, 2, 5, 3, 25},
                 {7, 3, 2, 3, 45},  {2, 3, 7, 3, 45}, {1, 1, 30, 2, -4}, {1, 3, 52, 3, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.score, format_match_score(c.a, c.b, c.c, c.d))
            << c.a << ',' << c.b << " against " << c.c << ',' << c.d;
    }
}

TEST(ClosestFormatTest, PicksTheBestScore)
{
    const struct
    {
        const char* name;
        std::vector<media_download_item> items;
        std::int32_t quality, container;
        int index;
    } cases[] = {
        {"HigherScoreWins", {make_item(4, "video/mp4"), make_item(6, "video/x-flv")}, 5, 3, 0},
        {"ExactMatchReturnsAtOnce",
         {make_item(5, "video/x-flv"), make_item(6, "video/mp4"), make_item(6, "video/mp4")},
         6,
         3,
         1},
        {"ContainerOutweighsQuality",
         {make_item(4, "video/x-flv"), make_item(7, "video/mp4")},
         4,
         3,
         1},
        {"FirstOfEqualScores", {make_item(3, "video/mp4"), make_item(5, "video/mp4")}, 4, 3, 0},
        {"ScoreZeroIsStillChosen", {make_item(1, "video/x-flv")}, 26, 3, 0},
        {"ScoreMinusOneIsNever", {make_item(1, "video/x-flv")}, 27, 3, -1},
        {"Empty", {}, 4, 3, -1},
    };
    // With those scores, mp4 quality 4 against 5 gives 49 and x-flv 6 gives 24. x-flv quality 1
    // against 26 in container 3 gives 25 - 25 = 0 and is still picked. Against 27 it gives -1, so
    // nothing is picked and the result is -1.
    for (const auto& c : cases)
        EXPECT_EQ(c.index, closest_format(make_list(c.items), c.quality, c.container)) << c.name;
    // A null list also gives -1.
    EXPECT_EQ(-1, closest_format(media_download_list_ptr(), 4, 3));
}

} // namespace
