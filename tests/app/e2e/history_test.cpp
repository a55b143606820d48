// The list of finished downloads across a restart of the real program: what an earlier run
// saved comes back as it was, and what is no longer a downloaded file is forgotten.

#include "program_fixture.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using namespace e2e_program;

TEST_F(ProgramRealHost, ARestartKeepsLongDurationsAndForgetsEntriesThatAreNoFile)
{
    site s(fixtures);
    serve_maker(s);

    // A film of 35 days is longer than 2^31 ms; a folder now stands where one download was.
    const std::string longer = videos_ + "/long.mp4";
    const std::string folder = videos_ + "/folder.mp4";
    const std::string shorter = videos_ + "/short.mp4";
    write_file(longer, body(2000, 51));
    make_dirs(folder);
    write_file(shorter, body(1000, 52));
    seed_finished_list("    <Item filename=\"" + longer +
                       "\" url=\"http://vimeo.com/1\" duration=\"3000000000\"/>\n"
                       "    <Item filename=\"" +
                       folder +
                       "\" url=\"http://vimeo.com/2\" duration=\"1000\"/>\n"
                       "    <Item filename=\"" +
                       shorter + "\" url=\"http://vimeo.com/3\" duration=\"61000\"/>\n");

    child& program = start_program("restart");
    ASSERT_FALSE(wait_for_window(program).empty());
    shot("restored");
    terminate(program);

    std::map<std::string, std::string> durations;
    for (const auto& item : finished())
        durations[item.at("filename")] = item.at("duration");
    EXPECT_EQ(durations.count(folder), 0u) << "the folder is no finished download";
    EXPECT_EQ(durations[longer], "3000000000");
    EXPECT_EQ(durations[shorter], "61000");
    EXPECT_EQ(durations.size(), 2u);
}

} // namespace
