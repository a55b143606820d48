// The names that saved files get from page titles, in the real program.

#include "program_fixture.hpp"

#include <boost/algorithm/string/replace.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace e2e_program;

// A right-to-left override in a title would make the file manager show the rest of the name
// reversed; the file is saved with a blank in its place.
TEST_F(ProgramRealHost, DirectionControlInATitleBecomesABlankInTheFileName)
{
    const std::string content = body(20000, 41);
    site s(fixtures + "/metacafe/fixtures");
    serve_metacafe(s, content);
    // The same page, titled "Clip" U+202E "oc.exe".
    std::string page = site_expect::apply(
        fake_site::read_file(fixtures + "/metacafe/fixtures/watch.html"),
        {{"{{MEDIA_DATA}}", larkspire::downloader::url_encode(fake_site::read_file(
                                fixtures + "/metacafe/fixtures/media_data.json"))}});
    ASSERT_NE(page.find("Clip &amp; co"), std::string::npos);
    boost::algorithm::replace_all(page, "Clip &amp; co", "Clip\xE2\x80\xAEoc.exe");
    s.answer("www.metacafe.com", "/watch/123/clip/",
             {fake_site::page_reply(page, {fake_site::set_cookie("mc", "1")})});
    serve_maker(s);

    child& program = start_program("names");
    const std::string window = wait_for_window(program);
    ASSERT_FALSE(window.empty());
    const std::size_t before = site_requests(s);
    paste(window, "http://www.metacafe.com/watch/123/clip/");
    const std::string name = wait_for_file(content, program, s, before);
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name, "Clip oc.exe.mp4");
    EXPECT_EQ(files_in(videos_), std::vector<std::string>{name});
    terminate(program);
}

} // namespace
