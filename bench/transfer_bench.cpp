// Runs whole-file or ranged transfers to files and prints the wall and CPU time they took.
//
//   transfer_bench whole  URL OUT             one whole-file transfer
//   transfer_bench whole3 URL OUT             three whole-file transfers at once (OUT.0 .. OUT.2)
//   transfer_bench ranged URL OUT CHUNK [NEIGHBOUR_URL]
//       one ranged transfer; with NEIGHBOUR_URL another ranged transfer is started first and
//       kept paused on the shared I/O thread for the whole run
//
// Output, one line: "wall_s=<seconds> cpu_s=<seconds> bytes=<n> state=<final state>".

#include "downloader/http_downloader_multi.hpp"
#include "downloader/http_downloader_simple.hpp"

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

using namespace larkspire::downloader;

namespace {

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
            std::lock_guard<std::mutex> lock(m);
            last = s;
            started = started || s == http_downloader::started;
            ended = ended || s == 3 || s == 4 || s == 8;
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
    void wait_started()
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [this]() { return started || ended; });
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
    std::fprintf(stderr, "usage: transfer_bench whole|whole3 URL OUT\n"
                         "       transfer_bench ranged URL OUT CHUNK [NEIGHBOUR_URL]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return usage();
    const std::string mode = argv[1], url = argv[2], out = argv[3];

    // The neighbour is set up before the clock starts.
    waiter neighbour_w;
    std::unique_ptr<http_downloader_instance> neighbour;
    if (mode == "ranged" && argc > 5) {
        neighbour = create_http_downloader_multi(argv[5], "", out + ".neighbour",
                                                 neighbour_w.state(), neighbour_w.progress(),
                                                 static_cast<std::uint32_t>(std::stoul(argv[4])));
        neighbour->pause();
        neighbour_w.wait_started();
    }

    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_seconds();
    std::vector<std::unique_ptr<waiter>> ws;
    std::vector<std::unique_ptr<http_downloader_instance>> ts;
    if (mode == "whole" || mode == "whole3") {
        const int n = mode == "whole" ? 1 : 3;
        for (int i = 0; i < n; ++i) {
            ws.push_back(std::make_unique<waiter>());
            ts.push_back(create_http_downloader_simple(url, "",
                                                       n == 1 ? out : out + "." + std::to_string(i),
                                                       ws.back()->state(), ws.back()->progress()));
        }
    } else if (mode == "ranged" && argc > 4) {
        ws.push_back(std::make_unique<waiter>());
        ts.push_back(create_http_downloader_multi(url, "", out, ws.back()->state(),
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
    std::printf("wall_s=%.4f cpu_s=%.4f bytes=%llu state=%d\n", wall, cpu,
                static_cast<unsigned long long>(bytes), state);
    ts.clear();
    neighbour.reset();
    return state == 4 ? 0 : 1;
}
