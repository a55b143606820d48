// Runs whole-file or ranged transfers to files and prints the wall and CPU time they took.
//
//   transfer_bench whole  URL OUT             one whole-file transfer
//   transfer_bench whole3 URL0 URL1 URL2 OUT  three download jobs through the download queue,
//                                             all running at once (OUT.0 .. OUT.2)
//   transfer_bench ranged URL OUT CHUNK [NEIGHBOUR_URL]
//       one ranged transfer; with NEIGHBOUR_URL another ranged transfer is started first and
//       the clock starts only once it has reported paused; it stays paused for the whole run
//
// Output, one line: "wall_s=<seconds> cpu_s=<seconds> bytes=<n> state=<final state>
// concurrent=<most jobs running at once>". Exits 0 when every transfer finished (4) and, for
// whole3, all three ran at once.

#include "downloader/http_downloader.hpp"
#include "downloader/http_downloader_multi.hpp"
#include "downloader/http_downloader_simple.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

using namespace larkspire::downloader;

namespace {

// Jobs that have started and not yet ended, and the most there ever were.
std::atomic<int> running{0};
std::atomic<int> most_running{0};

struct waiter
{
    std::mutex m;
    std::condition_variable cv;
    int last = 0;
    bool ended = false;
    bool started = false;
    std::uint64_t bytes = 0;

    http_downloader::state_callback state()
    {
        return [this](http_downloader::download_state_t s) {
            const bool end = s == 3 || s == 4 || s == 8;
            if (s == http_downloader::started && !started) {
                const int now = ++running;
                int seen = most_running.load();
                while (now > seen && !most_running.compare_exchange_weak(seen, now)) {
                }
            }
            if (end && started)
                --running;
            std::lock_guard<std::mutex> lock(m);
            last = s;
            started = started || s == http_downloader::started;
            ended = ended || end;
            cv.notify_all();
        };
    }
    progress_callback progress()
    {
        // As cheap as a receiver that posts the count on.
        return [this](std::uint64_t n) { bytes = n; };
    }
    void wait_end()
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [this]() { return ended; });
    }
    // True once the transfer reported `s`; false when it ended first.
    bool wait_state(int s)
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&]() { return last == s || ended; });
        return last == s;
    }
};

double cpu_seconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int usage()
{
    std::fprintf(stderr, "usage: transfer_bench whole URL OUT\n"
                         "       transfer_bench whole3 URL0 URL1 URL2 OUT\n"
                         "       transfer_bench ranged URL OUT CHUNK [NEIGHBOUR_URL]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return usage();
    const std::string mode = argv[1];
    if ((mode == "whole3" && argc != 6) || (mode == "ranged" && argc < 5))
        return usage();

    // The neighbour is set up, and seen paused, before the clock starts.
    waiter neighbour_w;
    std::unique_ptr<http_downloader_instance> neighbour;
    if (mode == "ranged" && argc > 5) {
        neighbour = create_http_downloader_multi(argv[5], "", std::string(argv[3]) + ".neighbour",
                                                 neighbour_w.state(), neighbour_w.progress(),
                                                 static_cast<std::uint32_t>(std::stoul(argv[4])));
        if (!neighbour_w.wait_state(http_downloader::started)) {
            std::fprintf(stderr, "the neighbour did not start\n");
            return 1;
        }
        neighbour->pause();
        if (!neighbour_w.wait_state(http_downloader::paused)) {
            std::fprintf(stderr, "the neighbour did not pause\n");
            return 1;
        }
    }

    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_seconds();
    std::vector<std::unique_ptr<waiter>> ws;
    std::vector<std::unique_ptr<http_downloader_instance>> ts;
    std::vector<std::unique_ptr<http_downloader>> jobs;
    if (mode == "whole") {
        ws.push_back(std::make_unique<waiter>());
        ts.push_back(create_http_downloader_simple(argv[2], "", argv[3], ws.back()->state(),
                                                   ws.back()->progress()));
    } else if (mode == "whole3") {
        // As the application starts them: queued jobs, which the queue runs three at a time.
        for (int i = 0; i < 3; ++i) {
            ws.push_back(std::make_unique<waiter>());
            jobs.push_back(std::make_unique<http_downloader>(
                argv[2 + i], "", std::string(argv[5]) + "." + std::to_string(i), ws.back()->state(),
                ws.back()->progress()));
        }
    } else if (mode == "ranged") {
        ws.push_back(std::make_unique<waiter>());
        ts.push_back(create_http_downloader_multi(argv[2], "", argv[3], ws.back()->state(),
                                                  ws.back()->progress(),
                                                  static_cast<std::uint32_t>(std::stoul(argv[4]))));
    } else {
        return usage();
    }
    std::uint64_t bytes = 0;
    int state = 4;
    for (auto& w : ws) {
        w->wait_end();
        bytes += w->bytes;
        if (w->last != 4)
            state = w->last;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = cpu_seconds() - c0;
    const bool still_paused = !neighbour || neighbour_w.last == http_downloader::paused;
    std::printf("wall_s=%.4f cpu_s=%.4f bytes=%llu state=%d concurrent=%d\n", wall, cpu,
                static_cast<unsigned long long>(bytes), state, most_running.load());
    std::fflush(stdout);
    ts.clear();
    jobs.clear();
    neighbour.reset();
    if (!still_paused)
        std::fprintf(stderr, "the neighbour did not stay paused\n");
    const bool all_at_once = mode != "whole3" || most_running.load() == 3;
    return state == 4 && still_paused && all_at_once ? 0 : 1;
}
