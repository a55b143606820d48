// Times the page lookups on pages built to make them slow, next to an ordinary page of the same
// size, so a lookup that rescans the page from every position shows at once.
//
//   page_lookup_bench [SIZE_BYTES]     default 1048576 (1 MiB)
//
// Pages:
//   cookie    one "Set-Cookie" value: "a", SIZE blanks, "b" (no "=": no pair)
//   bars      '<div id="playlist-bar" ' repeated to SIZE, no ids
//   config    "'PLAYER_CONFIG': {" repeated to SIZE, no keys
//   ordinary  a watch page padded with markup to SIZE, with its configuration, playlist bar and
//             ids at the end; for the cookie a value of SIZE letters followed by attributes
//
// Output, one line per lookup: "page=<page> lookup=<function> seconds=<best of the runs>
// runs=<n> result=<what it gave>". A lookup that throws prints "result=threw: <message>" with
// the time it took to throw. A lookup is run again while the runs so far took under a second,
// at most five times.

#include "downloader/http_headers.hpp"
#include "downloader/youtube/page_helpers.hpp"
#include "downloader/youtube/playlist.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace larkspire::downloader;

std::string repeated(const std::string& piece, std::size_t size)
{
    std::string page;
    page.reserve(size + piece.size());
    while (page.size() + piece.size() <= size)
        page += piece;
    return page;
}

std::string ordinary_page(std::size_t size)
{
    const std::string head = "<!DOCTYPE html>\n<html><head>\n"
                             "<meta name=\"title\" content=\"An ordinary video &amp; more\">\n"
                             "</head><body>\n";
    const std::string tail =
        "<div id=\"playlist-bar\" class=\"passive\" data-list-id=\"PL1\"\n"
        "     data-video-ids=\"a1,b2,c3\"></div>\n"
        "<script>var yt = {'PLAYER_CONFIG': {\"args\": {\"video_id\": \"VID\", \"t\": \"TOK\", "
        "\"length_seconds\": 61, \"title\": \"An ordinary video\"}}};</script>\n</body></html>\n";
    const std::string filler = repeated("<div class=\"comment\"><a href=\"/user/x\">x</a> "
                                        "<span title=\"t\">Nice video, thanks!</span></div>\n",
                                        size - std::min(size, head.size() + tail.size()));
    return head + filler + tail;
}

struct timing
{
    double best = 0;
    int runs = 0;
    std::string result;
};

timing run(const std::function<std::string()>& lookup)
{
    timing t;
    double total = 0;
    while (t.runs < 5 && total < 1.0) {
        const auto start = std::chrono::steady_clock::now();
        std::string result;
        try {
            result = lookup();
        } catch (const std::exception& e) {
            result = std::string("threw: ") + e.what();
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        t.best = t.runs == 0 ? seconds : std::min(t.best, seconds);
        total += seconds;
        ++t.runs;
        t.result = result;
        if (result.compare(0, 6, "threw:") == 0)
            break;
    }
    return t;
}

void report(const char* page, const char* lookup, const std::function<std::string()>& f)
{
    const timing t = run(f);
    std::string result = t.result.substr(0, 80);
    std::replace(result.begin(), result.end(), '\n', ' ');
    std::printf("page=%-8s lookup=%-26s seconds=%.6f runs=%d result=%s\n", page, lookup, t.best,
                t.runs, result.c_str());
    std::fflush(stdout);
}

std::string found(bool ok, const std::string& value)
{
    return ok ? "found \"" + value + "\"" : std::string("not found");
}

void config_lookups(const char* name, const std::string& page)
{
    report(name, "find_config_string", [&] {
        std::string v;
        const bool ok = youtube::find_config_string(page, "video_id", v);
        return found(ok, v);
    });
    report(name, "find_config_number", [&] {
        std::string v;
        const bool ok = youtube::find_config_number(page, "length_seconds", v);
        return found(ok, v);
    });
    report(name, "get_title", [&] {
        std::string title = "Unknown";
        youtube::get_title(page, title);
        return title;
    });
}

void playlist_lookup(const char* name, const std::string& page)
{
    report(name, "parse_playlist_ids", [&] {
        std::vector<std::string> ids;
        const bool ok = youtube::parse_playlist_ids(page, ids);
        return found(ok, ok ? std::to_string(ids.size()) + " ids" : "");
    });
}

void cookie_lookup(const char* name, const std::string& value)
{
    report(name, "make_cookie_header", [&] {
        const std::string cookie = make_cookie_header({{"Set-Cookie", value}});
        return "\"" + cookie.substr(0, 20) + (cookie.size() > 20 ? "...\"" : "\"");
    });
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t size = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024 * 1024;
    std::printf("size=%zu\n", size);

    cookie_lookup("cookie", "a" + std::string(size, ' ') + "b");
    cookie_lookup("ordinary", "sid=" + std::string(size, 'x') + "; path=/; HttpOnly");

    playlist_lookup("bars", repeated("<div id=\"playlist-bar\" ", size));
    const std::string ordinary = ordinary_page(size);
    playlist_lookup("ordinary", ordinary);

    config_lookups("config", repeated("'PLAYER_CONFIG': {", size));
    config_lookups("ordinary", ordinary);
    return 0;
}
