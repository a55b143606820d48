// Site page lookups on pages built to make a pattern rescan them from every position: each
// lookup gives its "not found" result in one pass and never throws.

#include "downloader/xnxx/xnxx_parser.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace larkspire::downloader;

TEST(XnxxHostilePage, TitleLookupReadsLongBlankRunsWithoutThrowing)
{
    const std::string blanks(100000, ' ');
    const struct
    {
        std::string page;
        std::string title;
    } cases[] = {
        {"<title>" + blanks, ""},
        {"<title>" + blanks + "<", ""},
        {"<title>" + blanks + "-" + blanks + "XNXX.COM<", ""},
        {"<title>" + blanks + "a" + blanks + "- XNXX.COM<", "a" + blanks},
        {"<title>a-" + blanks + "<title> b -XNXX.COM<", "b "},
    };
    for (const auto& c : cases) {
        std::string title = "unset";
        EXPECT_NO_THROW(title = xnxx::find_title(c.page)) << c.page.size();
        EXPECT_EQ(title, c.title) << c.page.size();
    }
}

} // namespace
