/*
 * Checks the advertisement filter helpers against fixed tables: list matching for countries and
 * languages, case-sensitive platform matching, parsing of four-number versions and the range check
 * built on it, the rand48 sequence and weighted index draws. Each table row carries a name, its
 * inputs and the expected answer, and its PrintTo shows the inputs when a row fails. The draw
 * tests rely on rand48(0) giving a fixed sequence, so the weighted picks can be traced by hand.
 */
#include "advertisement/filters.hpp"
#include "advertisement/rand48.hpp"

#include <gtest/gtest.h>

#include "feed_wait.hpp"
#include "support/test_names.hpp"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

using namespace larkspire::advertisement;

namespace {

struct list_case
{
    const char* name;
    std::string list;
    std::string value;
    bool expected;
};

// Found by GoogleTest through argument-dependent lookup and used in failure messages, so a failing
// row shows its list and value.
void PrintTo(const list_case& c, std::ostream* os)
{
    *os << '"' << c.list << "\" holds \"" << c.value << '"';
}

class ListContains : public ::testing::TestWithParam<list_case>
{
};

TEST_P(ListContains, MatchesCountriesAndLanguages)
{
    EXPECT_EQ(list_contains(GetParam().list, GetParam().value), GetParam().expected);
}

// An empty or blank list and an empty value all match. Items are split on commas with spaces
// removed, even inside an item, so "U S" holds "US", while a tab is kept and case must agree.
INSTANTIATE_TEST_SUITE_P(Table, ListContains,
                         ::testing::Values(list_case{"blank_after_comma", "US, GB", "GB", true},
                                           list_case{"value_not_listed", "US,GB", "FR", false},
                                           list_case{"empty_list", "", "FR", true},
                                           list_case{"blank_list", "   ", "FR", true},
                                           list_case{"empty_value", "US,GB", "", true},
                                           // only spaces go
                                           list_case{"tab_after_comma", "US,\tGB", "GB", false},
                                           list_case{"empty_item", "US,,GB", "GB", true},
                                           list_case{"other_case", "us", "US", false},
                                           list_case{"blank_inside_item", "U S", "US", true}),
                         testsupport::by_name());

// Empty on either side matches anything; otherwise the two must be equal byte for byte, so
// "Linux-64" differs from "linux-64".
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
    const char* name;
    std::string text;
    bool parses;
    std::uint64_t value;
};

void PrintTo(const version_case& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class ParseVersion : public ::testing::TestWithParam<version_case>
{
};

TEST_P(ParseVersion, FourSixteenBitNumbers)
{
    // Starting at 42 lets the test see that a failed parse leaves the output untouched.
    std::uint64_t out = 42;
    EXPECT_EQ(parse_version(GetParam().text, out), GetParam().parses);
    EXPECT_EQ(out, GetParam().parses ? GetParam().value : 42u);
}

// Four comma-separated numbers, each 0 to 65535, are packed first-highest into 16-bit fields:
// "1,1,0,25" gives 1<<48 | 1<<32 | 0<<16 | 25. A leading plus is allowed; blanks, minus signs,
// dots, empty fields and counts other than four are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseVersion,
    ::testing::Values(
        version_case{"four_numbers", "1,1,0,25", true, (1ull << 48) | (1ull << 32) | 25},
        version_case{"leading_plus", "+1,0,0,0", true, 1ull << 48},
        version_case{"largest", "65535,65535,65535,65535", true, UINT64_MAX},
        version_case{"number_above_65535", "65536,0,0,0", false, 0},
        version_case{"three_numbers", "1,2,3", false, 0},
        version_case{"five_numbers", "1,2,3,4,5", false, 0},
        version_case{"letter", "1,x,0,0", false, 0}, version_case{"dotted", "1.1.0.25", false, 0},
        version_case{"empty_number", "1,,0,0", false, 0},
        version_case{"leading_blank", " 1,0,0,0", false, 0},
        version_case{"negative", "-1,0,0,0", false, 0}, version_case{"empty", "", false, 0}),
    testsupport::by_name());

struct range_case
{
    const char* name;
    std::string min;
    std::string max;
    std::string version;
    bool expected;
};

void PrintTo(const range_case& c, std::ostream* os)
{
    *os << '"' << c.version << "\" in [\"" << c.min << "\", \"" << c.max << "\"]";
}

class VersionInRange : public ::testing::TestWithParam<range_case>
{
};

TEST_P(VersionInRange, BoundsThatDoNotParseAreNoBounds)
{
    EXPECT_EQ(version_in_range(GetParam().min, GetParam().max, GetParam().version),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VersionInRange,
    ::testing::Values(range_case{"inside", "1,0,0,0", "1,9,0,0", "1,1,0,25", true},
                      range_case{"above_max", "1,0,0,0", "1,9,0,0", "2,0,0,0", false},
                      range_case{"below_min", "1,0,0,0", "1,9,0,0", "0,9,0,0", false},
                      range_case{"equal_to_max", "1,0,0,0", "1,9,0,0", "1,9,0,0", true},
                      range_case{"unparsable_version", "1,0,0,0", "1,9,0,0", "1.1.0.25", true},
                      range_case{"unparsable_min", "1,2,3", "1,9,0,0", "0,0,0,1", true},
                      range_case{"unparsable_max", "1,0,0,0", "1,x,0,0", "9,0,0,0", true},
                      range_case{"no_bounds", "", "", "2,0,0,0", true}),
    testsupport::by_name());

TEST(Rand48, DrawsTheSrand48Sequence)
{
    // Two seeds, four draws each, are checked against fixed values, so any change in the
    // generator's sequence fails here.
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
    // Running totals 0.25 and 1.0; each draw takes the first index whose total is above it: .1708
    // gives 0, .7499 gives 1, .0964 gives 0, .8705 gives 1.
    rand48 g(0); // draws .1708, .7499, .0964, .8705
    const std::vector<double> one_three = {0.25, 0.75};
    std::vector<std::size_t> picks;
    for (int i = 0; i < 4; ++i)
        picks.push_back(weighted_random_index(g, one_three));
    EXPECT_EQ(picks, (std::vector<std::size_t>{0, 1, 0, 1}));

    // A zero weight leaves its index an empty interval, so every draw falls to index 1.
    rand48 h(0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(weighted_random_index(h, {0.0, 1.0}), 1u);
}

TEST(WeightedRandomIndex, NothingToDrawGivesTheSize)
{
    // With nothing to draw from, the result is the weight count, one past the last valid index: 0
    // for an empty list and 2 for two zero weights.
    rand48 g(0);
    EXPECT_EQ(weighted_random_index(g, {}), 0u);
    EXPECT_EQ(weighted_random_index(g, {0.0, 0.0}), 2u);
}

} // namespace
