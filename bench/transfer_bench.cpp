// Runs whole-file or ranged transfers to files and prints the wall and CPU time they took.
//
//   transfer_bench whole  URL OUT             one whole-file transfer
//   transfer_bench whole3 URL0 URL1 URL2 OUT  three download jobs through the download queue,
//                                             all running at once (OUT.0 .. OUT.2)
//   transfer_bench ranged URL OUT CHUNK [NEIGHBOUR_URL]
//       one ranged transfer; with NEIGHBOUR_URL another ranged transfer is started first and
//       the clock starts only once it has reported paused; it stays paused for the whole run
//   transfer_bench copy   URL OUT   the copy floor: a plain socket, one GET, the body read in
//                                   1 MiB blocks and each written with write(2); no HTTP library
//   transfer_bench splice URL OUT   the splice floor: the same request, the body moved socket ->
//                                   pipe -> file with splice(2), never through user memory
//
// Output, one line: "wall_s=<seconds> cpu_s=<seconds> bytes=<n> state=<final state>
// concurrent=<most jobs running at once>". Exits 0 when every transfer finished (4) and, for
// whole3, all three ran at once; the floors when the reply was a 200 whose Content-Length
// arrived in full.

#include "downloader/http_downloader.hpp"
#include "downloader/http_downloader_multi.hpp"
#include "downloader/http_downloader_simple.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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
                         "       transfer_bench ranged URL OUT CHUNK [NEIGHBOUR_URL]\n"
                         "       transfer_bench copy URL OUT\n"
                         "       transfer_bench splice URL OUT\n");
    return 2;
}

// The floors: what this machine does with a socket and a file and nothing else. Both send the
// same minimal request and take the reply head out of the first block read; only the way the
// body reaches the file differs.
constexpr std::size_t floor_block = 1 << 20;

struct fd_guard
{
    int fd = -1;
    ~fd_guard()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool write_all(int fd, const char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Connects to "http://HOST[:PORT]/PATH", sends the GET and reads until the end of the reply
// head. On success `body` holds the body bytes that came with the head.
bool open_floor(const std::string& url, fd_guard& sock, std::string& body, long long& length)
{
    const std::string scheme = "http://";
    if (url.compare(0, scheme.size(), scheme) != 0)
        return false;
    const std::size_t host_at = scheme.size();
    const std::size_t slash = url.find('/', host_at);
    const std::string authority = url.substr(host_at, slash - host_at);
    const std::string path = slash == std::string::npos ? "/" : url.substr(slash);
    const std::size_t colon = authority.rfind(':');
    const std::string host = authority.substr(0, colon);
    const std::string port = colon == std::string::npos ? "80" : authority.substr(colon + 1);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0)
        return false;
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> hold(found, &::freeaddrinfo);
    for (addrinfo* a = found; a; a = a->ai_next) {
        sock.fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (sock.fd >= 0 && ::connect(sock.fd, a->ai_addr, a->ai_addrlen) == 0)
            break;
        if (sock.fd >= 0)
            ::close(sock.fd);
        sock.fd = -1;
    }
    if (sock.fd < 0)
        return false;

    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + authority + "\r\n\r\n";
    if (!write_all(sock.fd, request.data(), request.size()))
        return false;

    // The head may arrive in pieces; whatever follows its empty line is body.
    std::string head;
    std::size_t end = std::string::npos;
    char block[4096];
    while (end == std::string::npos) {
        const ssize_t r = ::read(sock.fd, block, sizeof block);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0 || head.size() > (1u << 20))
            return false;
        const std::size_t from = head.size() > 3 ? head.size() - 3 : 0;
        head.append(block, static_cast<std::size_t>(r));
        end = head.find("\r\n\r\n", from);
    }
    body = head.substr(end + 4);
    head.resize(end + 2);
    if (head.compare(0, 9, "HTTP/1.1 ") != 0 && head.compare(0, 9, "HTTP/1.0 ") != 0)
        return false;
    if (head.compare(9, 4, "200 ") != 0)
        return false;
    length = -1;
    for (std::size_t at = head.find("\r\n"); at != std::string::npos && at + 2 < head.size();
         at = head.find("\r\n", at + 2)) {
        const char name[] = "content-length:";
        if (strncasecmp(head.c_str() + at + 2, name, sizeof name - 1) == 0)
            length = std::atoll(head.c_str() + at + 2 + sizeof name - 1);
    }
    return true;
}

// Prints the driver's line for a floor run; true when the whole announced body arrived.
bool report_floor(std::chrono::steady_clock::time_point t0, double c0, long long bytes,
                  long long length, bool ok)
{
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ok = ok && (length < 0 || bytes == length);
    std::printf("wall_s=%.4f cpu_s=%.4f bytes=%lld state=%d concurrent=1\n", wall,
                cpu_seconds() - c0, bytes, ok ? 4 : 8);
    return ok;
}

// Both floors: the reply head read, the output created and the body bytes that came with the
// head written.
bool start_floor(const std::string& url, const std::string& out, fd_guard& sock, fd_guard& file,
                 long long& length, long long& bytes)
{
    std::string first;
    if (!open_floor(url, sock, first, length))
        return false;
    file.fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bytes = static_cast<long long>(first.size());
    return file.fd >= 0 && write_all(file.fd, first.data(), first.size());
}

int copy_floor(const std::string& url, const std::string& out)
{
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_seconds();
    fd_guard sock, file;
    long long length = -1;
    long long bytes = 0;
    bool ok = start_floor(url, out, sock, file, length, bytes);
    std::vector<char> block(floor_block);
    while (ok) {
        // Fills the block as far as the socket allows, as a reader of 1 MiB blocks would.
        std::size_t have = 0;
        ssize_t r = 0;
        while (have < block.size()) {
            r = ::read(sock.fd, block.data() + have, block.size() - have);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            have += static_cast<std::size_t>(r);
        }
        ok = write_all(file.fd, block.data(), have) && r >= 0;
        bytes += static_cast<long long>(have);
        if (r == 0)
            break;
    }
    return report_floor(t0, c0, bytes, length, ok) ? 0 : 1;
}

int splice_floor(const std::string& url, const std::string& out)
{
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_seconds();
    fd_guard sock, file, pipe_r, pipe_w;
    long long length = -1;
    long long bytes = 0;
    bool ok = start_floor(url, out, sock, file, length, bytes);
    int fds[2];
    if (ok && ::pipe2(fds, O_CLOEXEC) == 0) {
        pipe_r.fd = fds[0];
        pipe_w.fd = fds[1];
        // A pipe as large as a copy block; the default 64 KiB would take 16 times the calls.
        ::fcntl(pipe_w.fd, F_SETPIPE_SZ, static_cast<int>(floor_block));
    } else {
        ok = false;
    }
    while (ok) {
        const ssize_t in = ::splice(sock.fd, nullptr, pipe_w.fd, nullptr, floor_block,
                                    SPLICE_F_MOVE | SPLICE_F_MORE);
        if (in < 0 && errno == EINTR)
            continue;
        if (in <= 0) {
            ok = in == 0;
            break;
        }
        std::size_t left = static_cast<std::size_t>(in);
        while (ok && left > 0) {
            const ssize_t o =
                ::splice(pipe_r.fd, nullptr, file.fd, nullptr, left, SPLICE_F_MOVE | SPLICE_F_MORE);
            if (o < 0 && errno == EINTR)
                continue;
            ok = o > 0;
            if (ok)
                left -= static_cast<std::size_t>(o);
        }
        bytes += in;
    }
    return report_floor(t0, c0, bytes, length, ok) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return usage();
    const std::string mode = argv[1];
    if (mode == "copy" && argc == 4)
        return copy_floor(argv[2], argv[3]);
    if (mode == "splice" && argc == 4)
        return splice_floor(argv[2], argv[3]);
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
