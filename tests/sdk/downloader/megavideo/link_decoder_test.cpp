// The Megavideo link decoding: the supplied script when it works, the built-in one otherwise.
// No network: supplied scripts are put into the service-script cache directly.

#include "downloader/megavideo/link_decoder.hpp"
#include "downloader/script_service.hpp"
#include "downloader/url_parser.hpp"
#include "script/KSQtScript.hpp"

#include "../fake_site.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

namespace {

using namespace larkspire::downloader;
using namespace std::chrono_literals;

// What the built-in script makes of the links of the fixture page, and of a longer one. The
// site's rule is not known here: these only pin the built-in rule down.
const char builtin_sd_link[] = "2231";
const char builtin_hd_link[] = "7ff4";
// Thirty-two hex digits, to exercise input much longer than the four-character fixture values.
const char long_value[] = "0123456789abcdef0123456789abcdef";
const char builtin_long_link[] = "11805fbba2eabde6f144fc26cc767b10";

// What the fixture served_link.js returns for the arguments ("aa11", "5", "7") checked in
// SuppliedScriptIsUsedWhenItWorks.
const char served_sd_link[] = "aa11_5_7";

std::string fixture(const std::string& name)
{
    // read_file throws std::runtime_error when the file is missing.
    return fake_site::read_file(std::string(FIXTURE_DIR) + "/" + name);
}

class MegavideoLinks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test starts with no script services configured and an empty script cache, so no
        // test sees a script stored by another. The 100 ms limit makes looping scripts end
        // quickly.
        set_script_services({});
        detail::clear_script_cache_for_testing();
        megavideo::detail::set_script_time_limit_for_testing(100ms);
    }
    void TearDown() override
    {
        detail::clear_script_cache_for_testing();
        // Restores the engine's default limit so later suites run with normal timing.
        megavideo::detail::set_script_time_limit_for_testing(
            larkspire::script::qt::qt_script_impl::default_time_limit);
    }

    static void supply(const std::string& text)
    {
        // Writes straight into the cache under the Megavideo site and link-script kind; no
        // download takes place.
        store_service_script(url_parser::site_megavideo, megavideo::link_script_kind, text);
    }
};

TEST_F(MegavideoLinks, BuiltInScriptDecodesWhenNoneIsSupplied)
{
    // Pins the built-in output for two short inputs and one long one.
    EXPECT_EQ(megavideo::decrypt_link("aa11", "5", "7"), builtin_sd_link);
    EXPECT_EQ(megavideo::decrypt_link("bb22", "6", "8"), builtin_hd_link);
    EXPECT_EQ(megavideo::decrypt_link(long_value, "81371", "192811"), builtin_long_link);
}

TEST_F(MegavideoLinks, BuiltInScriptIsOneFunctionExpression)
{
    // The built-in text must be a single parenthesised function expression, shorter than the
    // engine's max_text_size.
    const std::string& text = megavideo::builtin_link_script();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.front(), '(');
    EXPECT_EQ(text.back(), ')');
    EXPECT_LT(text.size(), larkspire::script::qt::qt_script_impl::max_text_size);
}

TEST_F(MegavideoLinks, SuppliedScriptIsUsedWhenItWorks)
{
    supply(fixture("served_link.js"));
    EXPECT_EQ(megavideo::decrypt_link("aa11", "5", "7"), served_sd_link);
    // Arguments arrive as values: quotes and backslashes cannot break out of them.
    supply("(function (a) { return a.un.length + '-' + a.key1 + a.key2; })");
    // "a\"b\\c'd" holds 7 characters, and key1 "1" joined to key2 "2" gives "12", hence "7-12".
    // This shows the quote and backslash arrived as plain data.
    EXPECT_EQ(megavideo::decrypt_link("a\"b\\c'd", "1", "2"), "7-12");
}

TEST_F(MegavideoLinks, EmptySuppliedTextMeansTheBuiltIn)
{
    // Empty supplied text counts as no script at all.
    supply("");
    EXPECT_EQ(megavideo::decrypt_link("aa11", "5", "7"), builtin_sd_link);
}

struct failing_script
{
    const char* name;
    std::string text;
};

// Makes gtest print the case name instead of the script text, which can be 70 KiB long.
void PrintTo(const failing_script& c, std::ostream* os)
{
    *os << c.name;
}

class MegavideoFailingScript : public MegavideoLinks,
                               public ::testing::WithParamInterface<failing_script>
{
};

// Every way a supplied script can fail falls back to the built-in one, within the time limit.
TEST_P(MegavideoFailingScript, FallsBackToTheBuiltIn)
{
    supply(GetParam().text);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(megavideo::decrypt_link("aa11", "5", "7"), builtin_sd_link);
    EXPECT_EQ(megavideo::decrypt_link("bb22", "6", "8"), builtin_hd_link);
    // Two decodings run under a 100 ms script limit each, so even the looping script stays well
    // under 1.5 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
}

// Built during static initialisation: fixture() reads the files before main, so a missing file
// throws before any test starts. TooLarge pads a comment with 70 * 1024 = 71680 bytes.
const failing_script failing_scripts[] = {
    {"Throws", fixture("throws.js")},
    {"ThrowsWhenLoaded", fixture("throws_at_load.js")},
    {"RunsForEver", fixture("loops.js")},
    {"NotAFunction", fixture("not_function.js")},
    {"SyntaxError", fixture("syntax_error.js")},
    {"ReturnsErrorText", fixture("error_text.js")},
    {"ReturnsQueryAndFragment", fixture("leaves_the_path.js")},
    {"ReturnsNumber", fixture("not_string.js")},
    {"ReturnsEmptyText", fixture("empty_result.js")},
    {"ReturnsTooLongLink", fixture("long_result.js")},
    {"TooLarge", "(function (a) { return a.un; /*" + std::string(70 * 1024, 'x') + "*/ })"},
    {"NotJavaScript", "<html><body>Gateway login</body></html>"},
};

// Test names come from the name field, so every name must be unique and consist of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Cases, MegavideoFailingScript, ::testing::ValuesIn(failing_scripts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MegavideoLinks, NothingWhenBothScriptsFail)
{
    // The built-in script refuses a link value that is not hexadecimal.
    EXPECT_EQ(megavideo::decrypt_link("not hex", "5", "7"), "");
    supply(fixture("throws.js"));
    // With throws.js supplied, the supplied script fails and so does the built-in one, so the
    // result is empty. A non-numeric key ("five") ends the same way.
    EXPECT_EQ(megavideo::decrypt_link("not hex", "5", "7"), "");
    EXPECT_EQ(megavideo::decrypt_link("aa11", "five", "7"), "");
}

TEST_F(MegavideoLinks, UnreachableScriptAddressMeansTheBuiltIn)
{
    // An address that is not a URL cannot be downloaded, so decoding falls back to the built-in
    // script.
    set_script_services({{url_parser::site_megavideo, megavideo::link_script_kind, "not a url"}});
    EXPECT_EQ(megavideo::decrypt_link("aa11", "5", "7"), builtin_sd_link);
}

TEST(MegavideoLinkText, PlausibleLinksAreUrlPathText)
{
    const struct
    {
        std::string link;
        bool plausible;
    } cases[] = {
        {"2231", true},
        {"aa11_5_7", true},
        {"a/b-c.d~e!f$g&h'i(j)k*l+m,n;o=p:q@r%20s", true},
        {std::string(1024, 'a'), true},
        {std::string(1025, 'a'), false},
        {"", false},
        {"a b", false},
        {"a?b", false},
        {"a#b", false},
        {"a\"b", false},
        {"a\\b", false},
        {"a<b>", false},
        {std::string("a\0b", 3), false},
        {"a\r\nb", false},
        {"caf\xc3\xa9", false},
    };
    // The case list pins the boundaries: 1024 characters pass and 1025 fail. Empty text fails, as
    // do blanks, ?, #, quotes, backslash, angle brackets, NUL, CR LF and non-ASCII bytes. The
    // listed sub-delimiters, % escapes, / and ~ pass.
    for (const auto& c : cases)
        EXPECT_EQ(megavideo::is_plausible_link(c.link), c.plausible) << c.link;
}

} // namespace
