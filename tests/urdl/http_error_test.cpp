/*
 * Checks the HTTP error category. Each value made by make_status_error, whether a parse failure or
 * a status, gives a fixed message and belongs to the category named "HTTP". 401 and 403 equal
 * permission_denied, 404 equals no_such_file_or_directory, and no other listed value equals
 * either. A second test checks that the category is one object, that its codes differ from system
 * codes with the same number, and that the enum values convert to the same codes.
 */
#include "urdl/http.hpp"

#include <boost/system/error_code.hpp>
#include <gtest/gtest.h>

namespace {

namespace errc = boost::system::errc;

TEST(HttpErrorCategory, MessagesAndConditions)
{
    struct
    {
        int value;
        const char* message;
        int generic; // the generic condition it equals, 0 when none
    } cases[] = {
        {1, "Malformed status line", 0},
        {2, "Malformed response headers", 0},
        {3, "Incomplete body", 0},
        {100, "Continue", 0},
        {200, "OK", 0},
        {206, "Partial content", 0},
        {301, "Moved permanently", 0},
        {302, "Found", 0},
        {307, "Temporary redirect", 0},
        {401, "Unauthorized", errc::permission_denied},
        {403, "Forbidden", errc::permission_denied},
        {404, "Not found", errc::no_such_file_or_directory},
        {408, "Request time-out", 0},
        {416, "Requested range not satisfiable", 0},
        {500, "Internal server error", 0},
        {505, "HTTP version not supported", 0},
        {306, "Unknown HTTP error", 0},
        {418, "Unknown HTTP error", 0},
        {0, "Unknown HTTP error", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const boost::system::error_code ec = urdl::http::make_status_error(c.value);
        EXPECT_EQ(ec.message(), c.message);
        EXPECT_STREQ(ec.category().name(), "HTTP");
        // Each code is compared with both generic conditions, so a row's code must match exactly
        // the condition named in it, and a row holding 0 must match neither.
        for (auto generic : {errc::permission_denied, errc::no_such_file_or_directory}) {
            EXPECT_EQ(ec == make_error_condition(generic), c.generic == generic) << generic;
        }
        // A value with no generic mapping keeps itself as its default condition, e.g. 418 maps to
        // condition 418 in the HTTP category.
        if (c.generic == 0) {
            EXPECT_EQ(ec.default_error_condition(),
                      boost::system::error_condition(c.value, urdl::http::error_category()));
        }
    }
}

TEST(HttpErrorCategory, OneObjectAndDistinctFromSystemCodes)
{
    EXPECT_EQ(&urdl::http::error_category(), &urdl::http::error_category());
    const boost::system::error_code http404 = urdl::http::make_status_error(404);
    const boost::system::error_code sys404(404, boost::system::system_category());
    // Both hold 404 but in different categories, so they compare unequal.
    EXPECT_NE(http404, sys404);
    EXPECT_EQ(make_error_code(urdl::http::malformed_status_line), urdl::http::make_status_error(1));
    boost::system::error_code from_enum = urdl::http::malformed_response_headers;
    EXPECT_EQ(from_enum.value(), 2);
}

} // namespace
