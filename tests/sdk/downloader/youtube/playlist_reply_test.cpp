// The playlist page's ids and the reading of the information reply: plain strings, no network.

#include "downloader/youtube/playlist.hpp"

#include "downloader/text_codec.hpp"
#include "fake_site.hpp"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace larkspire::downloader;
using namespace larkspire::downloader::youtube;

std::vector<std::string> titles_of(const std::vector<playlist_entry>& entries)
{
    std::vector<std::string> titles;
    for (const auto& e : entries)
        titles.push_back(e.title);
    return titles;
}

// The titles as a reader that first rewrote every "\u" escape itself would see them.
std::vector<std::string> titles_after_textual_prepass(const std::string& reply)
{
    boost::property_tree::ptree root;
    std::istringstream in(unescape_unicode(reply));
    boost::property_tree::read_json(in, root);
    std::vector<std::string> titles;
    for (const auto& element : root.get_child("data"))
        titles.push_back(element.second.get<std::string>("title", ""));
    return titles;
}

TEST(YoutubePlaylistIds, BarIdsAreCutAtEveryComma)
{
    const struct
    {
        const char* page;
        std::vector<std::string> ids;
    } cases[] = {
        {"<div id=\"playlist-bar\" class=\"x\" data-video-ids=\"a1,b2,c3\">", {"a1", "b2", "c3"}},
        {"<div\n id = \"playlist-bar\"\n data-list=\"PL\"\n data-video-ids = \"a,,b,\">",
         {"a", "", "b", ""}},
        // The shortest stretch from the bar to its ids, not a later element's.
        {"<div id=\"playlist-bar\" data-video-ids=\"x\"><p data-video-ids=\"y\">", {"x"}},
        {"<div id=\"other\" data-video-ids=\"a1\">", {}},
        {"<div id=\"playlist-bar\" data-video-ids=\"\">", {}},
        // The first bar counts; the ids may sit beyond other bars and broken attributes.
        {"<div id=\"playlist-bar\"<div id=\"playlist-bar\" data-video-ids=x "
         "data-video-ids = \"\" data-video-ids=\"b\"",
         {"b"}},
        {"<divid=\"playlist-bar\" data-video-ids=\"a\"", {}},
        {"data-video-ids=\"a\" <div id=\"playlist-bar\">", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> ids;
        EXPECT_EQ(parse_playlist_ids(c.page, ids), !c.ids.empty()) << c.page;
        EXPECT_EQ(ids, c.ids) << c.page;
    }
}

// A page of nothing but bars (the quadratic case for a pattern rescanned from every bar) holds no
// ids; the same bars followed by ids give those ids.
TEST(YoutubePlaylistIds, ManyBarsWithoutIdsGiveNone)
{
    std::string page;
    for (int i = 0; i < 5000; ++i)
        page += "<div id=\"playlist-bar\" ";
    std::vector<std::string> ids;
    EXPECT_FALSE(parse_playlist_ids(page, ids));
    EXPECT_TRUE(ids.empty());
    EXPECT_TRUE(parse_playlist_ids(page + "data-video-ids=\"z9\"", ids));
    EXPECT_EQ(ids, std::vector<std::string>{"z9"});
}

TEST(YoutubePlaylistReply, EntriesInReplyOrderWithWideTitles)
{
    std::vector<playlist_entry> entries;
    ASSERT_TRUE(
        read_youtube_info(fake_site::read_file(FIXTURE_DIR "/playlist_reply.json"), entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].encrypted_id, "a1");
    EXPECT_EQ(entries[0].username, "u");
    EXPECT_EQ(entries[1].title, "Caf\xC3\xA9 \xF0\x9F\x98\x80 \"quoted\" back\\slash");
    EXPECT_EQ(entries[1].wtitle, L"Caf\u00e9 \U0001F600 \"quoted\" back\\slash");
    EXPECT_EQ(entries[2].title, "Three");
}

// A title that is not UTF-8 (here Latin-1) costs its bad bytes, not the entry or the reply. (A
// lone surrogate escape is still a bad reply: the JSON reader refuses it.)
TEST(YoutubePlaylistReply, TitlesThatAreNotUtf8GetReplacementCharacters)
{
    std::vector<playlist_entry> entries;
    ASSERT_TRUE(read_youtube_info(
        "{\"data\": [{\"encrypted_id\": \"a1\", \"title\": \"Caf\xE9 \xABx\xBB\"},"
        " {\"encrypted_id\": \"b2\", \"title\": \"Caf\xC3\xA9\"}]}",
        entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].encrypted_id, "a1");
    EXPECT_EQ(entries[0].wtitle, L"Caf\uFFFD \uFFFDx\uFFFD");
    EXPECT_EQ(entries[0].title, "Caf\xEF\xBF\xBD \xEF\xBF\xBDx\xEF\xBF\xBD");
    EXPECT_EQ(entries[1].wtitle, L"Caf\u00e9");
    EXPECT_EQ(entries[1].title, "Caf\xC3\xA9");
}

TEST(YoutubePlaylistReply, TheReaderDecodesEscapesAndAgreesWithThePrepassOnPlainText)
{
    // Plain titles (ASCII and raw UTF-8): both readings agree.
    const std::string plain = "{\"data\": [{\"title\": \"One\"}, {\"title\": \"Caf\xC3\xA9\"}]}";
    std::vector<playlist_entry> entries;
    ASSERT_TRUE(read_youtube_info(plain, entries));
    EXPECT_EQ(titles_of(entries), titles_after_textual_prepass(plain));
    EXPECT_EQ(titles_of(entries), (std::vector<std::string>{"One", "Caf\xC3\xA9"}));

    // Escapes: the reader is right on all of them; the textual pass agrees on characters and
    // pairs, and breaks the JSON where an escape stands for a quote, a backslash or a control.
    const struct
    {
        const char* title_json;
        const char* title;
        bool prepass_right;
    } cases[] = {
        {"Caf\\u00e9", "Caf\xC3\xA9", true},
        {"\\u00e9clair",
         "\xC3\xA9"
         "clair",
         true},
        {"\\ud83d\\ude00", "\xF0\x9F\x98\x80", true},
        {"say \\u0022hi\\u0022", "say \"hi\"", false},
        {"a\\u005cb", "a\\b", false},
        {"line\\u000anext", "line\nnext", false},
    };
    for (const auto& c : cases) {
        const std::string reply =
            std::string("{\"data\": [{\"title\": \"") + c.title_json + "\"}]}";
        ASSERT_TRUE(read_youtube_info(reply, entries)) << c.title_json;
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].title, c.title) << c.title_json;
        std::vector<std::string> prepass;
        try {
            prepass = titles_after_textual_prepass(reply);
        } catch (const std::exception&) {
        }
        EXPECT_EQ(prepass == std::vector<std::string>{c.title}, c.prepass_right) << c.title_json;
    }
}

TEST(YoutubePlaylistReply, BadRepliesLeaveTheEntriesAlone)
{
    const std::string cases[] = {
        "{\"data\": [{\"title\": \"x\"}",
        "",
        "{\"data\": [{\"title\": \"\\ud83d\"}]}", // a lone surrogate
        "{\"data\":" + std::string(100000, '['),
    };
    for (const auto& reply : cases) {
        std::vector<playlist_entry> entries(1);
        entries[0].title = "kept";
        EXPECT_FALSE(read_youtube_info(reply, entries)) << reply.substr(0, 40);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].title, "kept");
    }
}

TEST(YoutubePlaylistReply, MissingKeysGiveEmptyTextsAndOtherRootKeysAreIgnored)
{
    std::vector<playlist_entry> entries;
    ASSERT_TRUE(read_youtube_info(
        "{\"other\": [{\"title\": \"no\"}], \"data\": [{\"title\": \"t\"}, {}]}", entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].encrypted_id, "");
    EXPECT_EQ(entries[0].username, "");
    EXPECT_EQ(entries[1].title, "");
    ASSERT_TRUE(read_youtube_info("{}", entries));
    EXPECT_TRUE(entries.empty());
}

} // namespace
