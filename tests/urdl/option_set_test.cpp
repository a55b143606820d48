/*
 * Exercises option_set, a store keyed by option type. An absent option reads back as its type's
 * default. Setting a type that is already stored overwrites the value in its existing slot.
 * Merging adds only the types the target lacks, at the end, and clearing removes one entry while
 * the rest keep their order. Copies and assignments must not share state, and self-assignment and
 * self-merge must leave the set intact.
 */
#include "urdl/http.hpp"
#include "urdl/option_set.hpp"

#include <gtest/gtest.h>

#include <typeindex>

namespace {

using namespace urdl;

TEST(OptionSet, EmptySetGivesDefaults)
{
    const option_set s;
    EXPECT_EQ(s.size(), 0u);
    EXPECT_EQ(s.get_option<http::request_method>().value(), "GET");
    EXPECT_EQ(s.get_option<http::user_agent>().value(), "");
    EXPECT_EQ(s.get_option<http::request_content>().value(), "");
    EXPECT_EQ(s.get_option<http::request_content_type>().value(), "");
    EXPECT_TRUE(s.get_option<http::additional_headers>().value().empty());
    EXPECT_EQ(s.get_option<http::connection_type>().value(), "close");
}

// user_agent stays at index 0 even though its second value arrives after request_method, and the
// count stays at 2.
TEST(OptionSet, SettingTwiceReplacesInPlace)
{
    option_set s;
    s.set_option(http::user_agent("a"));
    s.set_option(http::request_method("POST"));
    s.set_option(http::user_agent("b"));
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s.type_at(0), std::type_index(typeid(http::user_agent)));
    EXPECT_EQ(s.get_option<http::user_agent>().value(), "b");
}

// A stored empty string is returned as it is rather than replaced by the default, so it is the
// entry's presence that decides, not its value.
TEST(OptionSet, PresentEmptyValueIsKept)
{
    option_set s;
    s.set_option(http::connection_type(""));
    s.set_option(http::request_method(""));
    EXPECT_EQ(s.get_option<http::connection_type>().value(), "");
    EXPECT_EQ(s.get_option<http::request_method>().value(), "");
}

// connection_type is in both sets: it keeps its first slot in target but takes other's value
// "close". user_agent is new to target, so it goes last.
TEST(OptionSet, MergeKeepsOrderAndAppendsNewTypes)
{
    option_set target;
    target.set_option(http::connection_type("keep-alive"));
    target.set_option(http::request_method("HEAD"));
    option_set other;
    other.set_option(http::user_agent("ua"));
    other.set_option(http::connection_type("close"));

    target.set_options(other);
    ASSERT_EQ(target.size(), 3u);
    EXPECT_EQ(target.type_at(0), std::type_index(typeid(http::connection_type)));
    EXPECT_EQ(target.type_at(1), std::type_index(typeid(http::request_method)));
    EXPECT_EQ(target.type_at(2), std::type_index(typeid(http::user_agent)));
    EXPECT_EQ(target.get_option<http::connection_type>().value(), "close");
    EXPECT_EQ(target.get_option<http::request_method>().value(), "HEAD");
    EXPECT_EQ(target.get_option<http::user_agent>().value(), "ua");
}

// Removing the middle entry moves connection_type from index 2 to 1. The removed type then reads
// back as its default "GET".
TEST(OptionSet, ClearInTheMiddleKeepsTheRest)
{
    option_set s;
    s.set_option(http::user_agent("ua"));
    s.set_option(http::request_method("HEAD"));
    s.set_option(http::connection_type(""));
    s.clear_option<http::request_method>();
    s.clear_option<http::request_content>(); // absent: no effect
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s.type_at(1), std::type_index(typeid(http::connection_type)));
    EXPECT_EQ(s.get_option<http::request_method>().value(), "GET");
    EXPECT_EQ(s.get_option<http::user_agent>().value(), "ua");
}

TEST(OptionSet, CopiesAreIndependent)
{
    option_set original;
    original.set_option(http::user_agent("one"));
    option_set copy(original);
    option_set assigned;
    assigned = original;
    copy.set_option(http::user_agent("two"));
    assigned.clear_option<http::user_agent>();
    EXPECT_EQ(original.get_option<http::user_agent>().value(), "one");
    EXPECT_EQ(copy.get_option<http::user_agent>().value(), "two");
    EXPECT_EQ(assigned.size(), 0u);

    option_set self;
    self.set_option(http::request_method("PUT"));
    // Assigning a set to itself and merging it into itself must both keep the single entry.
    self = self;
    self.set_options(self);
    EXPECT_EQ(self.get_option<http::request_method>().value(), "PUT");
}

// The pairs come back in insertion order, not sorted by name.
TEST(OptionSet, AdditionalHeadersKeepTheirOrder)
{
    option_set s;
    s.set_option(http::additional_headers({{"Cookie", "a=b"}, {"Referer", "http://r/"}}));
    const auto h = s.get_option<http::additional_headers>().value();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].first, "Cookie");
    EXPECT_EQ(h[1].second, "http://r/");
}

} // namespace
