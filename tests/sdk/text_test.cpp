/*
 * Tests the text conversions. utf8_to_wide and wide_to_utf8 must round-trip every boundary of the
 * UTF-8 encoding lengths, and must reject malformed bytes or wide values that are not code points
 * with std::logic_error. local_to_utf8 must convert from the encoding named by the environment's
 * locale variables. The LocalToUtf8Test fixture builds a private ISO-8859-15 locale once per suite
 * with localedef, reaches it through LOCPATH, and saves and restores the locale variables around
 * each test. The last tests check that conversions leave the thread's and the process's locale as
 * they found them, also under concurrency.
 */
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <locale.h>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "text.hpp"

// glibc's newlocale leaks its copy of the LOCPATH search list on every call; the tests set LOCPATH
// to reach their private locale, and a leak report from there is not about the code under test.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:__argz_add_sep\n";
}

namespace {

using larkspire::local_to_utf8;
using larkspire::utf8_to_wide;
using larkspire::wide_to_utf8;

// Expects std::logic_error with the codec's own message.
template <class F> void expect_conversion_failure(F f)
{
    // Fails when f returns normally; a logic_error with another message fails the string check,
    // and any other exception type escapes to gtest, which records it as a failure.
    try {
        f();
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ("character conversion failed", e.what());
    }
}

struct codec_case
{
    const char* name;
    std::string utf8;
    std::wstring wide;
};

std::ostream& operator<<(std::ostream& os, const codec_case& c)
{
    return os << c.name;
}

class CodecRoundTrip : public ::testing::TestWithParam<codec_case>
{
};

TEST_P(CodecRoundTrip, ConvertsBothWays)
{
    const codec_case& c = GetParam();
    // Checking both directions makes each case a round trip; the cases above 0xFFFF need a 32-bit
    // wchar_t.
    EXPECT_EQ(c.wide, utf8_to_wide(c.utf8));
    EXPECT_EQ(c.utf8, wide_to_utf8(c.wide));
}

// Cases sit on the first and last value of each UTF-8 length (1 to 4 bytes), on both sides of the
// surrogate range D800..DFFF, and at 10FFFF, the last code point.
INSTANTIATE_TEST_SUITE_P(
    Text, CodecRoundTrip,
    ::testing::Values(
        codec_case{"Empty", "", L""}, codec_case{"Ascii", "watch?v=1", L"watch?v=1"},
        codec_case{"EmbeddedZero", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        codec_case{"LastOneByte", "\x7F", std::wstring(1, wchar_t(0x7F))},
        codec_case{"FirstTwoByte", "\xC2\x80", std::wstring(1, wchar_t(0x80))},
        codec_case{"LatinSmallE", "caf\xC3\xA9", L"caf\u00E9"},
        codec_case{"LastTwoByte", "\xDF\xBF", std::wstring(1, wchar_t(0x7FF))},
        codec_case{"FirstThreeByte", "\xE0\xA0\x80", std::wstring(1, wchar_t(0x800))},
        codec_case{"EuroSign", "\xE2\x82\xAC", L"\u20AC"},
        codec_case{"BelowSurrogates", "\xED\x9F\xBF", std::wstring(1, wchar_t(0xD7FF))},
        codec_case{"AboveSurrogates", "\xEE\x80\x80", std::wstring(1, wchar_t(0xE000))},
        codec_case{"LastThreeByte", "\xEF\xBF\xBF", std::wstring(1, wchar_t(0xFFFF))},
        // Outside the basic plane: one wide character per code point, not a surrogate pair.
        codec_case{"FirstFourByte", "\xF0\x90\x80\x80", std::wstring(1, wchar_t(0x10000))},
        codec_case{"Emoji", "\xF0\x9F\x98\x80", std::wstring(1, wchar_t(0x1F600))},
        codec_case{"LastCodePoint", "\xF4\x8F\xBF\xBF", std::wstring(1, wchar_t(0x10FFFF))},
        codec_case{"Mixed", "\xD0\x9C\xE6\x97\xA5 \xF0\x9F\x8E\xAC.mp4",
                   std::wstring(L"\u041C\u65E5 ") + wchar_t(0x1F3AC) + L".mp4"}),
    [](const ::testing::TestParamInfo<codec_case>& info) { return info.param.name; });

struct bad_utf8_case
{
    const char* name;
    std::string bytes;
};

std::ostream& operator<<(std::ostream& os, const bad_utf8_case& c)
{
    return os << c.name;
}

class InvalidUtf8 : public ::testing::TestWithParam<bad_utf8_case>
{
};

TEST_P(InvalidUtf8, IsRejected)
{
    // Each of these byte strings must make utf8_to_wide throw with the codec's message rather than
    // skip or replace the bad bytes.
    expect_conversion_failure([] { utf8_to_wide(GetParam().bytes); });
}

// Overlong cases encode a value in more bytes than it needs, such as C0 AF for '/', and the Max
// cases take the largest value of each such form. Surrogates and anything above 10FFFF are refused
// even when well formed, and Latin1Text has E9 as a lead byte with no continuation.
INSTANTIATE_TEST_SUITE_P(
    Text, InvalidUtf8,
    ::testing::Values(bad_utf8_case{"TruncatedTwoByte", "ab\xC3"},
                      bad_utf8_case{"TruncatedThreeByte", "\xE2\x82"},
                      bad_utf8_case{"TruncatedFourByte", "\xF0\x9F\x98"},
                      bad_utf8_case{"TruncatedBeforeAscii", "\xE2\x82"
                                                            "A"},
                      bad_utf8_case{"StrayContinuation", "\x80"},
                      bad_utf8_case{"StrayContinuationAfterAscii", "a\xBF"},
                      bad_utf8_case{"ExtraContinuation", "\xC3\xA9\xA9"},
                      bad_utf8_case{"OverlongSlashTwoByte", "\xC0\xAF"},
                      bad_utf8_case{"OverlongTwoByteMax", "\xC1\xBF"},
                      bad_utf8_case{"OverlongZero", "\xC0\x80"},
                      bad_utf8_case{"OverlongThreeByte", "\xE0\x80\xAF"},
                      bad_utf8_case{"OverlongThreeByteMax", "\xE0\x9F\xBF"},
                      bad_utf8_case{"OverlongFourByte", "\xF0\x80\x80\xAF"},
                      bad_utf8_case{"OverlongFourByteMax", "\xF0\x8F\xBF\xBF"},
                      bad_utf8_case{"HighSurrogate", "\xED\xA0\x80"},
                      bad_utf8_case{"LowSurrogate", "\xED\xBF\xBF"},
                      bad_utf8_case{"SurrogatePair", "\xED\xA0\xBD\xED\xB8\x80"},
                      bad_utf8_case{"AboveLastCodePoint", "\xF4\x90\x80\x80"},
                      bad_utf8_case{"LeadF5", "\xF5\x80\x80\x80"},
                      bad_utf8_case{"FiveByteForm", "\xF8\x88\x80\x80\x80"},
                      bad_utf8_case{"ByteFE", "\xFE"}, bad_utf8_case{"ByteFF", "\xFF"},
                      bad_utf8_case{"Latin1Text", "caf\xE9"}),
    [](const ::testing::TestParamInfo<bad_utf8_case>& info) { return info.param.name; });

TEST(WideToUtf8Test, RejectsValuesThatAreNotCodePoints)
{
    // Covers both ends of the surrogate range, the first value past 10FFFF, the largest 32-bit
    // signed value and -1; each sits between "ok" text, so the check must work mid-string.
    const wchar_t bad[] = {wchar_t(0xD800),   wchar_t(0xDBFF),     wchar_t(0xDC00), wchar_t(0xDFFF),
                           wchar_t(0x110000), wchar_t(0x7FFFFFFF), wchar_t(-1)};
    for (const wchar_t w : bad) {
        SCOPED_TRACE(static_cast<long>(w));
        expect_conversion_failure([w] { wide_to_utf8(std::wstring(L"ok") + w + L"ok"); });
    }
}

// local_to_utf8 reads the user's locale from the environment. The fixture saves and restores the
// variables it changes, and builds a private ISO-8859-15 locale (0xA4 is the euro sign there, so a
// correct result cannot come from assuming Latin-1).
class LocalToUtf8Test : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The directory name carries the process id, so concurrent runs of this binary neither
        // share nor delete each other's locales.
        locale_root_ =
            new std::filesystem::path(std::filesystem::temp_directory_path() /
                                      ("sdk_text_test_locales." + std::to_string(::getpid())));
        std::filesystem::create_directories(*locale_root_);
        const std::string command = "localedef -i en_US -f ISO-8859-15 '" +
                                    (*locale_root_ / "en_US.ISO-8859-15").string() +
                                    "' >/dev/null 2>&1";
        // std::system returns 0 only when the shell command exits with status 0; otherwise the
        // tests that need the ISO locale are marked skipped.
        have_iso_locale_ = std::system(command.c_str()) == 0;
    }

    static void TearDownTestSuite()
    {
        std::error_code ignored;
        std::filesystem::remove_all(*locale_root_, ignored);
        delete locale_root_;
        locale_root_ = nullptr;
    }

    // LC_ALL and LC_CTYPE are removed because they take precedence over LANG, so LANG alone then
    // picks the encoding; LOCPATH makes glibc look for locales in the private directory.
    void SetUp() override
    {
        // Records presence separately from the value, since an empty variable and an unset one
        // differ; TearDown walks saved_ by the same index as variables_.
        for (const char* name : variables_) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::make_pair(true, std::string(value))
                                   : std::make_pair(false, std::string()));
        }
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_CTYPE");
        ::setenv("LOCPATH", locale_root_->c_str(), 1);
    }

    void TearDown() override
    {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            // Restores a saved value or unsets a variable that was absent, so no test leaks
            // environment changes into the next.
            if (saved_[i].first)
                ::setenv(variables_[i], saved_[i].second.c_str(), 1);
            else
                ::unsetenv(variables_[i]);
        }
    }

    static void use_lang(const char* lang) { ::setenv("LANG", lang, 1); }

    // Selects the private locale through LANG; that name resolves only through the LOCPATH that
    // SetUp sets.
    void use_iso_locale()
    {
        if (!have_iso_locale_)
            GTEST_SKIP() << "localedef could not build an ISO-8859-15 locale";
        use_lang("en_US.ISO-8859-15");
    }

    static std::filesystem::path* locale_root_;
    static bool have_iso_locale_;

private:
    static constexpr const char* variables_[] = {"LC_ALL", "LC_CTYPE", "LANG", "LOCPATH"};
    std::vector<std::pair<bool, std::string>> saved_;
};

std::filesystem::path* LocalToUtf8Test::locale_root_ = nullptr;
bool LocalToUtf8Test::have_iso_locale_ = false;

TEST_F(LocalToUtf8Test, ValidUtf8PassesThroughWhateverTheLocale)
{
    const std::string texts[] = {"", "/home/user/clip.flv", "/tmp/vid\xC3\xA9o \xE2\x82\xAC.mp4",
                                 "\xF0\x9F\x98\x80", std::string("a\0b", 3)};
    // The list includes a locale name that does not exist; valid UTF-8 must still pass through
    // unchanged under it, unlike the Latin-1 text in MissingLocaleThrows.
    for (const char* lang : {"C", "en_US.ISO-8859-15", "xx_NONE.UTF-8"}) {
        use_lang(lang);
        for (const std::string& text : texts)
            EXPECT_EQ(text, local_to_utf8(text)) << lang;
    }
}

TEST_F(LocalToUtf8Test, ConvertsFromTheUsersEncoding)
{
    use_iso_locale();
    // Under ISO-8859-15, E9 becomes C3 A9 and A4 becomes E2 82 AC, the euro sign, while the
    // spaces, slashes and ASCII letters stay as they are.
    EXPECT_EQ("/tmp/caf\xC3\xA9 \xE2\x82\xAC.flv", local_to_utf8("/tmp/caf\xE9 \xA4.flv"));
    // Text after an embedded zero byte is converted too, not dropped.
    EXPECT_EQ(std::string("\xC3\xA9\0\xE2\x82\xAC", 6),
              local_to_utf8(std::string("\xE9\0\xA4", 3)));
    EXPECT_EQ(std::string("\xC3\xA9\0", 3), local_to_utf8(std::string("\xE9\0", 2)));
}

TEST_F(LocalToUtf8Test, TextTheLocaleRejectsThrows)
{
    use_lang("C"); // ASCII: bytes above 0x7F are not characters there
    try {
        local_to_utf8("caf\xE9");
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("not valid in the user's locale"))
            << e.what();
    }
}

TEST_F(LocalToUtf8Test, MissingLocaleThrows)
{
    // The name is well formed but missing from LOCPATH, so the failure must be reported as an
    // unavailable locale rather than as bad text, unlike TextTheLocaleRejectsThrows with the same
    // input.
    use_lang("xx_NONE.ISO-8859-1");
    try {
        local_to_utf8("caf\xE9");
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("locale is not available"))
            << e.what();
    }
}

TEST_F(LocalToUtf8Test, RestoresTheThreadsLocaleAndLeavesTheProcessLocale)
{
    use_iso_locale();
    const std::string global_before = std::setlocale(LC_ALL, nullptr);
    // Installs a C locale for this thread only; after each conversion, uselocale with a null
    // handle must return this same handle, showing that local_to_utf8 put back the thread locale
    // it found.
    const locale_t own = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    ASSERT_NE(static_cast<locale_t>(0), own);
    const locale_t outer = ::uselocale(own);

    EXPECT_EQ("\xC3\xA9", local_to_utf8("\xE9"));
    EXPECT_EQ(own, ::uselocale(static_cast<locale_t>(0)));

    use_lang("C");
    EXPECT_THROW(local_to_utf8("\xE9"), std::logic_error);
    EXPECT_EQ(own, ::uselocale(static_cast<locale_t>(0)));

    ::uselocale(outer);
    ::freelocale(own);
    // setlocale with a null name only reads the process locale, which must equal its value from
    // before.
    EXPECT_EQ(global_before, std::setlocale(LC_ALL, nullptr));
}

// Conversions on several threads must not disturb the locale that other code in the process uses:
// the observer checks, under the process's C locale, that a Latin-1 byte stays invalid all along.
TEST_F(LocalToUtf8Test, ConcurrentConversionsLeaveOtherThreadsAlone)
{
    use_iso_locale();
    // Precondition for the observer: under the process's C locale, E9 alone is not a valid
    // multibyte character, so mblen returns -1.
    ASSERT_EQ(-1, std::mblen("\xE9", 1));

    std::atomic<bool> stop{false};
    std::atomic<int> locale_changes{0};
    std::atomic<int> wrong_results{0};
    std::thread observer([&] {
        while (!stop.load()) {
            // A result other than -1 at any moment would mean some worker changed the process-wide
            // locale.
            if (std::mblen("\xE9", 1) != -1)
                ++locale_changes;
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        // Four workers each run 2000 rounds of a locale conversion and a UTF-8 conversion; any
        // mismatch or exception counts as a wrong result.
        workers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                try {
                    if (local_to_utf8("\xA4\xE9") != "\xE2\x82\xAC\xC3\xA9")
                        ++wrong_results;
                    if (utf8_to_wide("\xE2\x82\xAC") != L"\u20AC")
                        ++wrong_results;
                } catch (const std::exception&) {
                    ++wrong_results;
                }
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    // stop is set only after all workers have joined, so the observer watches for the whole run.
    stop = true;
    observer.join();
    EXPECT_EQ(0, wrong_results.load());
    EXPECT_EQ(0, locale_changes.load());
}

} // namespace
