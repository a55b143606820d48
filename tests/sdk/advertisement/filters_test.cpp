#include "advertisement/filters.hpp"
#include "advertisement/rand48.hpp"

#include <gtest/gtest.h>

#include "feed_wait.hpp"

#include <cstdint>
#include <string>
#include <vector>

using namespace larkspire::advertisement;

namespace {

struct list_case
{
    std::string list;
    std::string value;
    bool expected;
};

class ListContains : public ::testing::TestWithParam<list_case>
{
};

TEST_P(ListContains, MatchesCountriesAndLanguages)
{
    EXPECT_EQ(list_contains(GetParam().list, GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ListContains,
    ::testing::Values(list_case{"US, GB", "GB", true}, list_case{"US,GB", "FR", false},
                      list_case{"", "FR", true}, list_case{"   ", "FR", true},
                      list_case{"US,GB", "", true},
                      list_case{"US,\tGB", "GB", false}, // only spaces go
                      list_case{"US,,GB", "GB", true}, list_case{"us", "US", false},
                      list_case{"U S", "US", true}),
    [](const ::testing::TestParamInfo<list_case>& i) {
        return std::to_string(i.index) + "_" + case_name(i.param.list + "_" + i.param.value);
    });

TEST(MatchOrEmpty, EmptySidesMatchAndCaseCounts)
{
    EXPECT_TRUE(match_or_empty("", "linux-64"));
    EXPECT_TRUE(match_or_empty("linux-64", ""));
    EXPECT_TRUE(match_or_empty("linux-64", "linux-64"));
    EXPECT_FALSE(match_or_empty("windows-32", "linux-64"));
    EXPECT_FALSE(match_or_empty("Linux-64", "linux-64"));
}

struct version_case
{
    std::string text;
    bool parses;
    std::uint64_t value;
};

class ParseVersion : public ::testing::TestWithParam<version_case>
{
};

TEST_P(ParseVersion, FourSixteenBitNumbers)
{
    std::uint64_t out = 42;
    EXPECT_EQ(parse_version(GetParam().text, out), GetParam().parses);
    EXPECT_EQ(out, GetParam().parses ? GetParam().value : 42u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseVersion,
    ::testing::Values(version_case{"1,1,0,25", true, (1ull << 48) | (1ull << 32) | 25},
                      version_case{"+1,0,0,0", true, 1ull << 48},
                      version_case{"65535,65535,65535,65535", true, UINT64_MAX},
                      version_case{"65536,0,0,0", false, 0}, version_case{"1,2,3", false, 0},
                      version_case{"1,2,3,4,5", false, 0}, version_case{"1,x,0,0", false, 0},
                      version_case{"1.1.0.25", false, 0}, version_case{"1,,0,0", false, 0},
                      version_case{" 1,0,0,0", false, 0}, version_case{"-1,0,0,0", false, 0},
                      version_case{"", false, 0}),
    [](const ::testing::TestParamInfo<version_case>& i) {
        return std::to_string(i.index) + "_" + case_name(i.param.text);
    });

struct range_case
{
    std::string min;
    std::string max;
    std::string version;
    bool expected;
};

class VersionInRange : public ::testing::TestWithParam<range_case>
{
};

TEST_P(VersionInRange, BoundsThatDoNotParseAreNoBounds)
{
    EXPECT_EQ(version_in_range(GetParam().min, GetParam().max, GetParam().version),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, VersionInRange,
                         ::testing::Values(range_case{"1,0,0,0", "1,9,0,0", "1,1,0,25", true},
                                           range_case{"1,0,0,0", "1,9,0,0", "2,0,0,0", false},
                                           range_case{"1,0,0,0", "1,9,0,0", "0,9,0,0", false},
                                           range_case{"1,0,0,0", "1,9,0,0", "1,9,0,0", true},
                                           range_case{"1,0,0,0", "1,9,0,0", "1.1.0.25", true},
                                           range_case{"1,2,3", "1,9,0,0", "0,0,0,1", true},
                                           range_case{"1,0,0,0", "1,x,0,0", "9,0,0,0", true},
                                           range_case{"", "", "2,0,0,0", true}),
                         [](const ::testing::TestParamInfo<range_case>& i) {
                             return std::to_string(i.index) + "_" + case_name(i.param.version);
                         });

TEST(Rand48, DrawsTheSrand48Sequence)
{
    rand48 zero(0);
    const std::vector<std::uint32_t> from_zero = {366850414, 1610402240, 206956554, 1869309841};
    for (std::uint32_t expected : from_zero)
        EXPECT_EQ(zero.next(), expected);

    rand48 billion(1000000000);
    const std::vector<std::uint32_t> from_billion = {1796190830, 2133669568, 1373786378,
                                                     2122980497};
    for (std::uint32_t expected : from_billion)
        EXPECT_EQ(billion.next(), expected);
}

TEST(WeightedRandomIndex, PicksByCumulativeWeight)
{
    rand48 g(0); // draws .1708, .7499, .0964, .8705
    const std::vector<double> one_three = {0.25, 0.75};
    std::vector<std::size_t> picks;
    for (int i = 0; i < 4; ++i)
        picks.push_back(weighted_random_index(g, one_three));
    EXPECT_EQ(picks, (std::vector<std::size_t>{0, 1, 0, 1}));

    rand48 h(0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(weighted_random_index(h, {0.0, 1.0}), 1u);
}

TEST(WeightedRandomIndex, NothingToDrawGivesTheSize)
{
    rand48 g(0);
    EXPECT_EQ(weighted_random_index(g, {}), 0u);
    EXPECT_EQ(weighted_random_index(g, {0.0, 0.0}), 2u);
}

} // namespace
