// The application's choice of stream: the best one of at most 720 lines.

#include "stream_choice.hpp"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

namespace {

// The rule under test: codes 4 to 7 qualify and the lowest wins, while a tie goes to the later
// index because the loop replaces best whenever q <= the current best. For {5, 4, 4, 6}, index 1
// takes 4, index 2's 4 is <= 4 and replaces it, and 6 does not, giving 2.
TEST(StreamChoice, TakesTheLowestCodeFromFourToSevenAndTheLastOfEqualCodes)
{
    const struct
    {
        const char* name;
        std::vector<std::int32_t> qualities; // in list order
        int chosen;
    } cases[] = {
        {"empty list", {}, -1},
        {"only an unknown height", {1}, -1},
        {"only lines above 720", {2, 3}, -1},
        {"unknown height first, as lists sort it", {1, 4, 6, 6}, 1},
        {"lowest code wins, wherever it stands", {6, 5, 7}, 1},
        {"equal codes: the last one", {6, 6}, 1},
        {"equal best codes: the last of them", {5, 4, 4, 6}, 2},
        {"above 720 is passed over", {3, 4}, 1},
        {"1080 and more is passed over", {2, 7}, 1},
        {"codes outside the table are never taken", {8, 0, -1, 5}, 3},
        {"only 240 lines", {7}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(e2e::best_up_to_720(c.qualities), c.chosen) << c.name;
    }
}

TEST(StreamChoice, ReadsTheQualityCodesOfAList)
{
    using namespace larkspire::downloader;
    // The list is built straight from its Impl, one item per code. For {1, 5, 6, 5} the answer is
    // 3: code 1 never qualifies, and the later 5 wins the tie. An Impl with no items gives -1.
    auto body = boost::make_shared<media_download_list::Impl>();
    for (std::int32_t q : {1, 5, 6, 5}) {
        auto info = boost::make_shared<media_info_handle>();
        info->quality = q;
        body->items.emplace_back(boost::make_shared<media_url_handle>(), info);
    }
    EXPECT_EQ(e2e::best_up_to_720(media_download_list(body, true)), 3);
    EXPECT_EQ(e2e::best_up_to_720(
                  media_download_list(boost::make_shared<media_download_list::Impl>(), true)),
              -1);
}

} // namespace
