// The fixture of the end-to-end tests: a private X server, home and settings for the real
// program, the imitated sites and the maker's server, and what the program left behind.

#pragma once

#include "desktop.hpp"

#include "../../sdk/downloader/fake_site.hpp"
#include "../../sdk/downloader/metacafe/site_expect.hpp"
#include "downloader/text_codec.hpp"
#include "support/fake_http_server.hpp"

#include <gtest/gtest.h>

#include <boost/algorithm/string/replace.hpp>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace e2e_program {

using namespace e2e;
using namespace testsupport;
using fake_site::site;
using namespace std::chrono_literals;

// Found by the window searches and, with ".conf" added, used as the settings file's name inside an
// organisation folder.
const std::string window_title = "Brindle Clipper";
// Requests whose Host starts with this name are not counted as site requests; the notification and
// advertisement feeds answer here.
const std::string maker_host = "www.brindleclipper.example";
// hits reads only requests for "/__utm.gif" whose Host starts with this name.
const std::string analytics_host = "www.google-analytics.com";
// Root of the fixture files that every serve_ function reads; the path is set at build time.
const std::string fixtures = DOWNLOADER_DIR;

// Generous limits: reached only when something is broken, never waited out on success.
constexpr milliseconds window_limit(30000);
// Also the default limit of wait_until and the overall limit of wait_for_file.
constexpr milliseconds download_limit(60000);
// How long terminate waits for the process to end after SIGTERM.
constexpr milliseconds exit_limit(20000);
// Per-event limit of wait_for_hit; one test also reuses it while it waits for removed files to
// disappear.
constexpr milliseconds hit_limit(15000);

// SetUp asserts that the path this returns is not empty and names an existing file, so a wrong
// override fails there, not at the first start.
inline std::string program_path()
{
    // Another build of the program can be checked by naming it.
    if (const char* p = std::getenv("BRINDLE_E2E_PROGRAM"))
        return p;
    return PROGRAM_PATH;
}

// Fills n bytes from a linear congruential sequence, so the same n and seed always give the same
// bytes. A downloaded file can therefore be compared byte for byte, and different seeds let each
// site's file be told apart.
inline std::string body(std::size_t n, unsigned seed)
{
    std::string s(n, '\0');
    unsigned x = seed;
    for (auto& c : s) {
        // Unsigned arithmetic wraps modulo 2^32, so the state never overflows into undefined
        // behaviour.
        x = x * 1103515245u + 12345u;
        // Each byte takes bits 16 to 23 of the new state; the low bits of such a sequence repeat
        // quickly.
        c = static_cast<char>(x >> 16);
    }
    return s;
}

// Decodes %XX escapes only. A '+' stays a '+', and a '%' without two hex digits after it is copied
// as is, so "a%41b" gives "aAb" while "50%" stays "50%".
inline std::string percent_decoded(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The index check requires both digits to exist: in "%4" at the end nothing is decoded.
        if (s[i] == '%' && i + 2 < s.size() &&
            std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            // Skips the two digits just consumed; the loop's own increment then moves past the
            // last one.
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// "&amp;" is replaced last, so "&amp;lt;" becomes "&lt;" and not "<". Numeric references other
// than "&#39;" are left untouched.
inline std::string xml_unescaped(std::string s)
{
    for (const auto& e : std::vector<std::pair<std::string, std::string>>{{"&lt;", "<"},
                                                                          {"&gt;", ">"},
                                                                          {"&quot;", "\""},
                                                                          {"&apos;", "'"},
                                                                          {"&#39;", "'"},
                                                                          {"&amp;", "&"}})
        boost::algorithm::replace_all(s, e.first, e.second);
    return s;
}

// getline drops each '\n', so "a\nb\n" gives {"a","b"}: there is no empty last line, and empty
// text gives no lines. A '\r' before a newline stays in the line.
inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The entries of the finished-downloads file: each element's attributes.
inline std::vector<std::map<std::string, std::string>> finished_items(const std::string& xml)
{
    // One map per <Item ...> element, in document order. No elements gives an empty vector.
    std::vector<std::map<std::string, std::string>> items;
    // The capture is everything between "<Item" and the first '>', so the trailing '/' of a
    // self-closing element is included; the attribute pattern ignores it.
    const std::regex element(R"(<Item\b([^>]*)>)");
    // Only attributes with letter-only names and double-quoted values are picked up; single-quoted
    // ones are skipped.
    const std::regex attribute(R"re(([A-Za-z]+)="([^"]*)")re");
    for (std::sregex_iterator it(xml.begin(), xml.end(), element), end; it != end; ++it) {
        std::map<std::string, std::string> item;
        const std::string attrs = (*it)[1];
        // A default-constructed iterator ends every sregex_iterator, so the outer `end` also ends
        // this inner loop.
        for (std::sregex_iterator a(attrs.begin(), attrs.end(), attribute); a != end; ++a)
            item[(*a)[1]] = xml_unescaped((*a)[2]);
        items.push_back(item);
    }
    return items;
}

// One site of the program's road: what it serves, the address a person copies.
struct site_road
{
    // Shown by SCOPED_TRACE, so a failure names the site being pasted.
    const char* name;
    // Put on the clipboard exactly as written. Some entries have no scheme, some use http and one
    // uses https, so the program's address recognition is tested too.
    std::string pasted;
    // Registers this site's replies on the shared site; the bytes given must end up as the
    // downloaded file.
    std::function<void(site&, const std::string& content)> serve;
};

// Serves a fixture file unchanged for one host and target, with optional cookies and a content
// type that defaults to text/html.
inline void fixture_page(site& s, const std::string& host, const std::string& target,
                         const std::string& file, const std::vector<std::string>& cookies = {},
                         const std::string& type = "text/html")
{
    // The file path is relative to the fixtures root, for example "vimeo/fixtures/clip.xml".
    s.answer(host, target,
             {fake_site::page_reply(fake_site::read_file(fixtures + "/" + file), cookies, type)});
}

inline void serve_metacafe(site& s, const std::string& content)
{
    // The JSON is URL-encoded before it replaces {{MEDIA_DATA}}, so the program has to decode it
    // to find the stream addresses.
    const std::string data = larkspire::downloader::url_encode(
        fake_site::read_file(fixtures + "/metacafe/fixtures/media_data.json"));
    s.answer(
        "www.metacafe.com", "/watch/123/clip/",
        {fake_site::page_reply(
            site_expect::apply(fake_site::read_file(fixtures + "/metacafe/fixtures/watch.html"),
                               {{"{{MEDIA_DATA}}", data}}),
            {fake_site::set_cookie("mc", "1")})});
    fixture_page(s, "images.example-cdn.test", "/mc/123.jpg", "metacafe/fixtures/thumb.jpg", {},
                 "image/jpeg");
    // The other stream is only probed; the content is served solely at /mc/123hd.mp4. A file
    // holding the content therefore shows that this stream was the one downloaded.
    s.probe("stream1.example-cdn.test", "/mc/123.mp4?__gda__=K1", "video/mp4", "1000");
    // serve_ranged in its default mode; megavideo asks for range_mode::honour explicitly.
    s.answer("stream1.example-cdn.test", "/mc/123hd.mp4", {serve_ranged(content)});
}

// The YouTube test reads the Range headers of the GETs for "/videoplayback?id=2" on this host.
const char youtube_stream_host[] = "v1.lscache1.c.youtube.com";

// A watch page of 100 s whose MP4 of 720 lines is "/videoplayback?id=2" on the first stream host.
inline void serve_youtube(site& s, const std::string& content)
{
    // Ends in '/', so the file names below are simply appended.
    const std::string dir = fixtures + "/youtube/fixtures/";
    // The length changes from 61 to 100 seconds. With 40000 bytes that is 400 bytes a second, so
    // the test expects 35-second ranges of 14000 bytes.
    const std::string page =
        site_expect::apply(fake_site::read_file(dir + "watch.html"),
                           {{"\"length_seconds\": 61", "\"length_seconds\": 100"}});
    // The cookie is set on the watch page; the program's later requests may carry it.
    s.answer("www.youtube.com", "/watch?v=VID",
             {fake_site::page_reply(page, {fake_site::set_cookie("VISITOR", "abc")})});
    // The target is matched exactly as written, including "$el" and "TOK".
    s.answer(
        "www.youtube.com", "/get_video_info?video_id=VID&el=$el&t=TOK",
        {fake_site::page_reply(fake_site::read_file(dir + "info_watch.txt"), {}, "text/plain")});
    fixture_page(s, "i.ytimg.com", "/vi/VID/0.jpg", "youtube/fixtures/thumb.jpg", {}, "image/jpeg");
    // Three of the four formats are only probed; only id=2 serves the content.
    s.probe(youtube_stream_host, "/videoplayback?id=1", "video/webm", "3000");
    s.answer(youtube_stream_host, "/videoplayback?id=2", {serve_ranged(content)});
    s.probe("r1.youtube.com", "/videoplayback?id=3", "video/3gpp", "500");
    s.probe("r1.youtube.com", "/videoplayback?id=4", "video/mp4", "2000");
}

inline void serve_vimeo(site& s, const std::string& content)
{
    // Shared prefix of the sd and hd addresses, which differ only in q=.
    const std::string play = "/moogaloop/play/clip:12345/abc123/1300000000";
    s.answer("vimeo.com", "/12345",
             {fake_site::page_reply(fake_site::read_file(fixtures + "/vimeo/fixtures/clip.html"),
                                    {fake_site::set_cookie("sid", "abc")})});
    fixture_page(s, "vimeo.com", "/moogaloop/load/clip:12345", "vimeo/fixtures/clip.xml");
    fixture_page(s, "b.vimeocdn.com", "/ts/t.jpg", "vimeo/fixtures/thumb.jpg", {}, "image/jpeg");
    // The sd address is only probed, while the hd one redirects, so a correct file means the
    // program followed the 302.
    s.probe("vimeo.com", play + "/?q=sd&type=local&embed_location=", "video/mp4", "1000");
    // The redirect leads to another host, av.vimeo.com, which is registered on the same site.
    s.redirect("vimeo.com",
               play + "/?q=hd&type=local&embed_location=", "http://av.vimeo.com/hd.mp4", 302);
    // The redirect target that actually holds the content.
    s.answer("av.vimeo.com", "/hd.mp4", {serve_ranged(content)});
}

inline void serve_dailymotion(site& s, const std::string& content)
{
    const std::string dir = fixtures + "/dailymotion/fixtures/";
    // The stream host in sequence.json is rewritten to proxy.dailymotion.com, and the result is
    // URL-encoded before it fills {{SEQUENCE}}.
    const std::string sequence = larkspire::downloader::url_encode(
        site_expect::apply(fake_site::read_file(dir + "sequence.json"),
                           {{"stream2.example-cdn.test", "proxy.dailymotion.com"}}));
    s.answer("www.dailymotion.com", "/video/x1",
             {fake_site::page_reply(site_expect::apply(fake_site::read_file(dir + "video.html"),
                                                       {{"{{SEQUENCE}}", sequence}}),
                                    {fake_site::set_cookie("sid", "d1")})});
    fixture_page(s, "images.example-cdn.test", "/dm/p.jpg", "dailymotion/fixtures/preview.jpg", {},
                 "image/jpeg");
    // The sd stream is only probed; the hq one carries the content.
    s.probe("proxy.dailymotion.com", "/sd.mp4", "video/mp4", "250");
    s.answer("proxy.dailymotion.com", "/hq.mp4", {serve_ranged(content)});
}

inline void serve_facebook(site& s, const std::string& content)
{
    fixture_page(s, "www.facebook.com", "/video/video.php?v=1", "facebook/fixtures/video.html",
                 {fake_site::set_cookie("fb", "1")});
    fixture_page(s, "images.example-cdn.test", "/fb/t.jpg", "facebook/fixtures/thumb.jpg", {},
                 "image/jpeg");
    // The low stream is only probed; the high one carries the content.
    s.probe("video.ak.fbcdn.net", "/low.mp4", "video/mp4", "100");
    s.answer("video.ak.fbcdn.net", "/high.mp4", {serve_ranged(content)});
}

inline void serve_megavideo(site& s, const std::string& content)
{
    // The video page sets a cookie before the link XML is requested.
    fixture_page(s, "www.megavideo.com", "/?v=ABC123", "megavideo/fixtures/video.html",
                 {fake_site::set_cookie("mv", "1")});
    fixture_page(s, "www.megavideo.com", "/xml/videolink.php?v=ABC123",
                 "megavideo/fixtures/videolink.xml", {}, "text/xml");
    // The link script comes from the maker's server, where the program is set to fetch it.
    fixture_page(s, maker_host, "/files/script/services/megavideo-2.txt",
                 "megavideo/fixtures/served_link.js", {}, "text/plain");
    // The probed stream is on www1 and the content is on www2, so the file proves which link was
    // followed.
    s.probe("www1.megavideo.com", "/files/aa11_5_7/", "video/x-flv", "1000");
    // The only stream here served in range_mode::honour and with an FLV type.
    s.answer("www2.megavideo.com", "/files/bb22_6_8/",
             {serve_ranged(content, range_mode::honour, "video/x-flv")});
}

// The smallest GIF: the collector's answer, which the program never reads.
const std::string pixel("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01"
                        "\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                        43);

// Polls `f` until it holds or `limit` has passed; whether it held.
template <typename F> bool wait_until(F f, milliseconds limit = download_limit)
{
    // The deadline is fixed once, so slow calls to f eat into the limit rather than extend it.
    const auto end = std::chrono::steady_clock::now() + limit;
    // f is checked before any sleep, so a condition that already holds returns at once. Even with
    // a zero limit, f is called once.
    while (!f()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        // The polling step: with the 60 s default, f is called up to about 1200 times.
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// Each test gets its own output folder, home, runtime folder, X server and environment. Every
// process started through start_program is stopped at teardown.
class ProgramRealHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ASSERT in SetUp stops the test before any process is started.
        ASSERT_TRUE(in_isolated_runner()) << "run through tests/support/isolated-run";
        program_ = program_path();
        struct stat st;
        // Catches both an empty override and a path that names nothing.
        ASSERT_TRUE(!program_.empty() && ::stat(program_.c_str(), &st) == 0)
            << "the program is not built: '" << program_ << "'";

        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The output folder is named after the test, so logs and screenshots of different tests
        // stay apart.
        out_ = std::string(OUTPUT_DIR) + "/" + info->name();
        // Files from an earlier run would otherwise be mistaken for downloads or logs of this one.
        remove_tree(out_);
        home_ = out_ + "/home";
        config_ = home_ + "/.config";
        data_ = home_ + "/.local/share";
        videos_ = home_ + "/Videos";
        // The cache folder gets no member, but it is created because XDG_CACHE_HOME points at it.
        for (const auto& d : {config_, data_, home_ + "/.cache", videos_})
            make_dirs(d);
        // The videos folder as the desktop names it: the program's default output folder.
        write_file(config_ + "/user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n");
        // opened() reads this log; emptying it here means each run starts with nothing opened.
        opened_log_ = out_ + "/opened.log";
        write_file(opened_log_, "");

        // Short: the program's instance lock and socket live here.
        char runtime[] = "/tmp/brindle-e2e.XXXXXX";
        // mkdtemp replaces the XXXXXX and creates the folder; on failure the test stops here, with
        // runtime_ still empty.
        ASSERT_NE(::mkdtemp(runtime), nullptr);
        runtime_ = runtime;
        ::chmod(runtime_.c_str(), 0700);

        // The X server writes its log into the test's output folder; a failed start fails SetUp.
        ASSERT_NO_THROW(xserver_ = std::make_unique<x_server>(out_ + "/xvfb.log"));
        // The environment given to every started program and to the X tools.
        env_ = {
            {"HOME", home_},
            {"XDG_CONFIG_HOME", config_},
            {"XDG_DATA_HOME", data_},
            {"XDG_CACHE_HOME", home_ + "/.cache"},
            {"XDG_RUNTIME_DIR", runtime_},
            {"TMPDIR", runtime_},
            {"LANG", "C.UTF-8"},
            {"DISPLAY", xserver_->display()},
            {"QT_QPA_PLATFORM", "xcb"},
            {"QT_ACCESSIBILITY", "0"},
            {"NO_AT_BRIDGE", "1"},
            // No session bus: nothing may start one for the program.
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime_ + "/no-bus"},
            {"PATH", std::string(FAKE_BIN_DIR) + ":/usr/local/bin:/usr/bin:/bin"},
            {"BRINDLE_OPENED_LOG", opened_log_},
            // In a sanitizer build the program is checked for memory errors, not for leaks: the
            // X11 platform and its plugins keep allocations until the process ends.
            {"ASAN_OPTIONS", "detect_leaks=0"},
        };
        // The X tools get env_, so their DISPLAY is the private server.
        x_ = std::make_unique<x_tools>(env_);
    }

    void TearDown() override
    {
        // Programs are stopped in reverse start order, so later ones go first.
        for (auto it = programs_.rbegin(); it != programs_.rend(); ++it)
            (*it)->stop();
        // The clipboard owner is released before the X server it holds the selection on goes away.
        clipboard_.reset();
        xserver_.reset();
        // runtime_ is empty when SetUp stopped before mkdtemp succeeded, and then there is nothing
        // to remove.
        if (!runtime_.empty())
            remove_tree(runtime_);
    }

    // The maker's server and the analytics collector, beside the site on the same port.
    void serve_maker(site& s)
    {
        // The first test expects exactly one request here and checks its User-Agent.
        s.answer(maker_host, "/files/notification/reelwrightbasic.xml",
                 {ok("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<notification><id>e2e-1</id></notification>\n",
                     "text/xml")});
        s.answer(
            maker_host, "/files/advertisement/reelwrightbasic.xml",
            {ok("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<advertisements/>\n", "text/xml")});
        // The collector is registered directly on the server by host, with the same target that
        // hits filters on.
        s.server().on_host(analytics_host, "/__utm.gif", {ok(pixel, "image/gif")});
    }

    child& start_program(const std::string& label)
    {
        // The label names the log, for example "program-first.log".
        programs_.push_back(std::make_unique<child>(std::vector<std::string>{program_}, env_,
                                                    out_ + "/program-" + label + ".log"));
        // The vector holds unique_ptrs, so the returned reference stays valid when later starts
        // grow the vector.
        return *programs_.back();
    }

    std::string log_of(const child& c) const
    {
        const std::string log = read_file(c.log_path());
        // Only the last 4000 characters are kept, so a 10000-character log contributes its
        // characters from 6000 onwards.
        return "\n--- " + c.log_path() + " ---\n" +
               (log.size() > 4000 ? log.substr(log.size() - 4000) : log);
    }

    std::string wait_for_window(child& program)
    {
        // An empty id means no window appeared within window_limit.
        const std::string w = x_->wait_for_window(window_title, window_limit);
        // A failure here is non-fatal; callers check the returned id and stop on "".
        if (w.empty()) {
            shot("no-window");
            ADD_FAILURE() << "no window titled \"" << window_title << "\" appeared"
                          << (program.running() ? "" : " (the program ended)") << log_of(program);
        }
        return w;
    }

    void shot(const std::string& name)
    {
        // EXPECT: a failed screenshot marks the test failed but lets it go on.
        EXPECT_TRUE(x_->screenshot(out_ + "/" + name + ".png")) << "screenshot " << name;
    }

    // Puts the text on the clipboard and presses Paste in the window.
    void paste(const std::string& window, const std::string& text)
    {
        // The previous owner is released first, so it cannot keep or fight over the selection.
        clipboard_.reset();
        clipboard_ = x_->own_clipboard(text, out_ + "/xclip.log");
        const auto end = std::chrono::steady_clock::now() + 5s;
        // Waits up to 5 s for the new owner's text to be readable.
        while (x_->clipboard() != text && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(50ms);
        // An ASSERT inside a void helper returns only from the helper, which is why callers check
        // HasFatalFailure afterwards.
        ASSERT_EQ(x_->clipboard(), text) << "the clipboard does not hold the address";
        ASSERT_TRUE(x_->press_keys(window, "ctrl+v")) << "xdotool could not press the keys";
    }

    // Requests that reached the sites (not the maker's server nor the collector).
    static std::size_t site_requests(site& s)
    {
        const auto all = s.server().requests();
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [](const auto& r) {
            const std::string host = r.header("Host");
            return host.find(maker_host) != 0 && host.find(analytics_host) != 0;
        }));
    }

    // The files of the videos folder that hold exactly `content`, in name order.
    std::vector<std::string> files_holding(const std::string& content) const
    {
        std::vector<std::string> names;
        for (const auto& name : files_in(videos_)) {
            // With an empty content this matches empty files, which is how one test finds reserved
            // files.
            if (read_file(videos_ + "/" + name) == content)
                names.push_back(name);
        }
        return names;
    }

    // The GET requests `s` got for `target` on `host`.
    static std::size_t gets_of(site& s, const std::string& host, const std::string& target)
    {
        std::size_t n = 0;
        for (const auto& r : s.requests_to(host, target))
            n += r.method == "GET";
        return n;
    }

    // The file of the videos folder that holds exactly `content`, "" when none did in time.
    // A paste that reaches no site at all fails early.
    std::string wait_for_file(const std::string& content, child& program, site& s,
                              std::size_t requests_before)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + download_limit;
        do {
            // Fails early when no new site request has arrived after 15 s, rather than waiting out
            // download_limit.
            if (site_requests(s) == requests_before &&
                std::chrono::steady_clock::now() - start > 15s) {
                shot("no-request");
                ADD_FAILURE() << "the paste reached no site" << log_of(program);
                return std::string();
            }
            for (const auto& name : files_in(videos_)) {
                if (read_file(videos_ + "/" + name) == content)
                    return name;
            }
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < end && program.running());
        shot("no-file");
        ADD_FAILURE() << "no file in " << videos_ << " holds the served bytes" << log_of(program);
        return std::string();
    }

    // The program's settings file, wherever its organisation puts it.
    std::string settings_file() const
    {
        // Returns the first organisation folder holding "<title>.conf", or "" when there is none.
        for (const auto& dir : dirs_in(config_)) {
            const std::string f = config_ + "/" + dir + "/" + window_title + ".conf";
            struct stat st;
            if (::stat(f.c_str(), &st) == 0)
                return f;
        }
        return std::string();
    }

    std::string setting(const std::string& section, const std::string& key) const
    {
        std::string current;
        for (const auto& line : lines_of(read_file(settings_file()))) {
            // A header such as "[Download]" sets the current section to "Download".
            if (!line.empty() && line[0] == '[') {
                current = line.substr(1, line.find(']') - 1);
            } else if (current == section && line.compare(0, key.size() + 1, key + "=") == 0) {
                std::string value = line.substr(key.size() + 1);
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                    value = value.substr(1, value.size() - 2);
                return value;
            }
        }
        // "" means not set; the tests compare against "" to check that a setting was never
        // written.
        return std::string();
    }

    std::vector<std::map<std::string, std::string>> finished()
    {
        // The list's path is read from the settings, not assumed.
        const std::string path = setting("Download", "downloadedItems");
        // A non-fatal check, so the list is still read and the test goes on.
        EXPECT_FALSE(path.empty()) << "no finished-downloads file in " << settings_file();
        // It is the program's own data: inside its private data folder.
        EXPECT_EQ(path.compare(0, data_.size() + 1, data_ + "/"), 0) << path;
        return finished_items(read_file(path));
    }

    // The events the collector received, as "Category*Action*Label)(Value".
    static std::vector<std::string> hits(site& s)
    {
        std::vector<std::string> events;
        for (const auto& r : s.server().requests_for("/__utm.gif")) {
            // Requests for the same target on any other host are skipped.
            if (r.header("Host").find(analytics_host) != 0)
                continue;
            const std::string q = percent_decoded(r.query);
            // Hits without the event parameter are skipped.
            const auto at = q.find("utme=5(");
            if (at == std::string::npos)
                continue;
            const auto end = q.find(")&", at);
            // The 7 skips "utme=5(". For "utme=5(A*B*C)(1)&x" the result is "A*B*C)(1". When there
            // is no ")&", npos takes the rest of the query.
            events.push_back(q.substr(at + 7, end == std::string::npos ? end : end - at - 7));
        }
        return events;
    }

    static std::size_t count(const std::vector<std::string>& v, const std::string& x)
    {
        return static_cast<std::size_t>(std::count(v.begin(), v.end(), x));
    }

    static bool wait_for_hit(site& s, const std::string& event, std::size_t n = 1)
    {
        const auto end = std::chrono::steady_clock::now() + hit_limit;
        // The hits are gathered again on every poll, so events that arrive late are counted.
        while (count(hits(s), event) < n) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    // SIGTERM ends the program through its normal teardown.
    void terminate(child& program)
    {
        program.send_signal(SIGTERM);
        // ASSERT: the exit code is checked only once the process has actually ended.
        ASSERT_TRUE(program.wait_exit(exit_limit)) << "no exit after SIGTERM" << log_of(program);
        EXPECT_EQ(program.exit_code(), 0) << log_of(program);
    }

    std::vector<std::string> opened() const { return lines_of(read_file(opened_log_)); }

    // Finished downloads of an earlier run: the list holding `items` (the <Item/> lines) and the
    // setting that points at it, in the program's organisation folders.
    void seed_finished_list(const std::string& items)
    {
        const std::string organisation = "brindleclipper.example";
        // The list lies inside the private data folder, which finished() requires.
        const std::string list = data_ + "/" + organisation + "/finished.xml";
        make_dirs(data_ + "/" + organisation);
        // items must be complete <Item .../> lines; finished_items reads them back.
        write_file(list, "<Items>\n" + items + "</Items>\n");
        make_dirs(config_ + "/" + organisation);
        // This file is what settings_file finds in the organisation folder; it starts with only
        // the [Download] section.
        write_file(config_ + "/" + organisation + "/" + window_title + ".conf",
                   "[Download]\ndownloadedItems=" + list + "\n");
    }

    std::string program_;
    // Every path below out_ is rebuilt in each SetUp.
    std::string out_, home_, config_, data_, videos_, opened_log_, runtime_;
    std::unique_ptr<x_server> xserver_;
    std::unique_ptr<x_tools> x_;
    env_map env_;
    // Owns each started program; TearDown stops them.
    std::vector<std::unique_ptr<child>> programs_;
    // The process that owns the clipboard for the latest paste, or none.
    std::unique_ptr<child> clipboard_;
};

} // namespace e2e_program
