#include "fake_http_server.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace testsupport {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using clock_type = std::chrono::steady_clock;

// Limits that keep every loop of the server finite even when a test forgets to close a client.
constexpr std::size_t max_head_bytes = 1024 * 1024;
constexpr std::size_t max_body_bytes = 64 * 1024 * 1024;
constexpr std::size_t endless_limit_bytes = 64 * 1024 * 1024;
constexpr std::chrono::milliseconds safety_limit{120000};
constexpr std::chrono::milliseconds linger_after_close{2000};

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool iequals(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && lower(a) == lower(b);
}

std::string trim(const std::string& s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}

const char* reason_for(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 410:
        return "Gone";
    case 413:
        return "Payload Too Large";
    case 416:
        return "Range Not Satisfiable";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

bool parse_size(const std::string& text, std::size_t& out)
{
    if (text.empty() || text.size() > 18)
        return false;
    std::size_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<std::size_t>(c - '0');
    }
    out = v;
    return true;
}

// The Host header without its port, lower case ("[::1]:80" keeps its brackets).
std::string host_of(const recorded_request& r)
{
    std::string h = trim(r.header("Host"));
    if (!h.empty() && h.front() == '[') {
        std::size_t close = h.find(']');
        if (close != std::string::npos)
            h.erase(close + 1);
    } else {
        std::size_t colon = h.find(':');
        if (colon != std::string::npos)
            h.erase(colon);
    }
    return lower(h);
}

// Parses the request line and header block of `r.raw` (which ends with the empty line).
bool parse_head(recorded_request& r, std::size_t& content_length)
{
    content_length = 0;
    std::size_t line_end = r.raw.find("\r\n");
    const std::string request_line = r.raw.substr(0, line_end);
    std::size_t sp1 = request_line.find(' ');
    std::size_t sp2 = sp1 == std::string::npos ? sp1 : request_line.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos)
        return false;
    r.method = request_line.substr(0, sp1);
    r.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    r.version = request_line.substr(sp2 + 1);

    // A proxy-style absolute target still routes on its path.
    std::string origin = r.target;
    std::size_t scheme = origin.find("://");
    if (scheme != std::string::npos && origin.compare(0, 1, "/") != 0) {
        std::size_t slash = origin.find('/', scheme + 3);
        origin = slash == std::string::npos ? "/" : origin.substr(slash);
    }
    std::size_t q = origin.find('?');
    r.path = origin.substr(0, q);
    r.query = q == std::string::npos ? std::string() : origin.substr(q + 1);

    bool ok = !r.method.empty() && !r.target.empty() && r.version.compare(0, 5, "HTTP/") == 0;
    std::size_t pos = line_end + 2;
    const std::size_t head_end = r.raw.size() - 2; // before the final CRLF
    while (pos < head_end) {
        std::size_t eol = r.raw.find("\r\n", pos);
        std::string line = r.raw.substr(pos, eol - pos);
        pos = eol + 2;
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            ok = false;
            continue;
        }
        std::string name = line.substr(0, colon);
        std::string value = trim(line.substr(colon + 1));
        if (iequals(name, "Content-Length") && !parse_size(value, content_length))
            ok = false;
        r.headers.emplace_back(std::move(name), std::move(value));
    }
    return ok;
}

// Byte range [first, last] for a "bytes=a-b", "bytes=a-" or "bytes=-n" header. Returns false
// for a header that is not a single byte range (such a header is ignored, as HTTP says).
bool parse_range(const std::string& header, std::size_t size, std::size_t& first, std::size_t& last,
                 bool& unsatisfiable)
{
    unsatisfiable = false;
    std::string v = trim(header);
    if (v.size() < 6 || !iequals(v.substr(0, 6), "bytes="))
        return false;
    v = trim(v.substr(6));
    if (v.find(',') != std::string::npos)
        return false;
    std::size_t dash = v.find('-');
    if (dash == std::string::npos)
        return false;
    std::string a = trim(v.substr(0, dash));
    std::string b = trim(v.substr(dash + 1));
    std::size_t av = 0;
    std::size_t bv = 0;
    if (a.empty()) {
        if (!parse_size(b, bv))
            return false;
        if (bv == 0 || size == 0) {
            unsatisfiable = true;
            return true;
        }
        first = bv >= size ? 0 : size - bv;
        last = size - 1;
        return true;
    }
    if (!parse_size(a, av))
        return false;
    if (!b.empty()) {
        if (!parse_size(b, bv) || bv < av)
            return false;
    }
    if (av >= size) {
        unsatisfiable = true;
        return true;
    }
    first = av;
    last = b.empty() || bv >= size ? size - 1 : bv;
    return true;
}

std::string ranged_reply(const step& s, const recorded_request& r)
{
    const std::string& content = s.data;
    const std::string total = std::to_string(content.size());
    auto not_satisfiable = [&] {
        return make_reply(416, {{"Content-Range", "bytes */" + total}, {"Content-Length", "0"}});
    };
    if (s.mode == range_mode::always_416)
        return not_satisfiable();
    std::vector<std::pair<std::string, std::string>> headers;
    if (!s.content_type.empty())
        headers.emplace_back("Content-Type", s.content_type);
    if (s.mode == range_mode::honour && r.has_header("Range")) {
        std::size_t first = 0;
        std::size_t last = 0;
        bool unsatisfiable = false;
        if (parse_range(r.header("Range"), content.size(), first, last, unsatisfiable)) {
            if (unsatisfiable)
                return not_satisfiable();
            headers.emplace_back("Accept-Ranges", "bytes");
            headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                      std::to_string(last) + "/" + total);
            headers.emplace_back("Content-Length", std::to_string(last - first + 1));
            return make_reply(206, headers, content.substr(first, last - first + 1));
        }
    }
    if (s.mode == range_mode::honour)
        headers.emplace_back("Accept-Ranges", "bytes");
    headers.emplace_back("Content-Length", total);
    return make_reply(200, headers, content);
}

void ignore_sigpipe()
{
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

struct route
{
    std::vector<script> sequence;
    std::size_t next = 0;
    std::function<script(const recorded_request&)> handler;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// recorded_request

std::string recorded_request::header(const std::string& name) const
{
    for (const auto& h : headers) {
        if (iequals(h.first, name))
            return h.second;
    }
    return std::string();
}

bool recorded_request::has_header(const std::string& name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return iequals(h.first, name); });
}

// ---------------------------------------------------------------------------------------------
// gate

void gate::release()
{
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    cv_.notify_all();
}

bool gate::wait_released(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, limit, [this] { return released_ || aborted_; });
    return released_;
}

bool gate::released() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return released_;
}

bool gate::reached() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return reached_;
}

bool gate::wait_reached(std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, limit, [this] { return reached_; });
}

void gate::mark_reached()
{
    std::lock_guard<std::mutex> lock(mutex_);
    reached_ = true;
    cv_.notify_all();
}

void gate::abort()
{
    std::lock_guard<std::mutex> lock(mutex_);
    aborted_ = true;
    cv_.notify_all();
}

// ---------------------------------------------------------------------------------------------
// reply and step builders

std::string make_reply(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                       const std::string& body, const std::string& reason)
{
    std::string out = "HTTP/1.0 " + std::to_string(status) + " " +
                      (reason.empty() ? std::string(reason_for(status)) : reason) + "\r\n";
    for (const auto& h : headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "\r\n";
    out += body;
    return out;
}

std::string make_ok(const std::string& body, const std::string& content_type)
{
    return make_reply(
        200, {{"Content-Type", content_type}, {"Content-Length", std::to_string(body.size())}},
        body);
}

step send(std::string bytes)
{
    step s;
    s.kind = step::send;
    s.data = std::move(bytes);
    return s;
}

step reply(int status, const std::vector<std::pair<std::string, std::string>>& headers,
           const std::string& body)
{
    return send(make_reply(status, headers, body));
}

step ok(const std::string& body, const std::string& content_type)
{
    return send(make_ok(body, content_type));
}

step redirect(int status, const std::string& location)
{
    return send(make_reply(status, {{"Location", location}, {"Content-Length", "0"}}));
}

step trickle(std::string bytes, std::size_t block, std::chrono::milliseconds interval)
{
    step s;
    s.kind = step::trickle;
    s.data = std::move(bytes);
    s.block = block == 0 ? 1 : block;
    s.interval = interval;
    return s;
}

step wait_for(gate_ptr g)
{
    step s;
    s.kind = step::wait_gate;
    s.gate = std::move(g);
    return s;
}

namespace {
step of_kind(step::kind_t k)
{
    step s;
    s.kind = k;
    return s;
}
} // namespace

step stall()
{
    return of_kind(step::stall);
}
step hold_open()
{
    return of_kind(step::hold_open);
}
step close()
{
    return of_kind(step::close);
}
step reset()
{
    return of_kind(step::reset);
}
step endless_headers()
{
    return of_kind(step::endless_headers);
}
step endless_continue()
{
    return of_kind(step::endless_continue);
}

step serve_ranged(std::string content, range_mode mode, const std::string& content_type)
{
    step s;
    s.kind = step::serve_ranged;
    s.data = std::move(content);
    s.mode = mode;
    s.content_type = content_type;
    return s;
}

step pause_for(std::chrono::milliseconds d)
{
    step s;
    s.kind = step::sleep;
    s.interval = d;
    return s;
}

step repeat(std::string bytes, std::uint64_t times)
{
    step s;
    s.kind = step::repeat;
    s.data = std::move(bytes);
    s.times = times;
    return s;
}

bool in_isolated_runner()
{
    const char* v = std::getenv("BRINDLE_ISOLATED");
    return v != nullptr && std::string(v) == "1";
}

// ---------------------------------------------------------------------------------------------
// the server

struct fake_http_server::impl
{
    enum class wait_result
    {
        ready,
        stopped,
        timed_out,
    };

    struct connection
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    asio::io_context ioc;
    tcp::acceptor acceptor{ioc};
    std::uint16_t port = 0;
    // Written once on stop and never read: every poll() of the server watches it, so a stop
    // wakes each thread however it is waiting.
    int wake_read = -1;
    int wake_write = -1;
    std::atomic<bool> stopping{false};

    std::mutex stop_mutex; // serialises stop()
    bool stopped = false;
    std::thread acceptor_thread;

    mutable std::mutex mutex;
    mutable std::condition_variable cv;
    std::map<std::pair<std::string, std::string>, route> routes; // (host or "", path)
    std::vector<recorded_request> log;
    std::size_t accepted = 0;
    std::size_t open = 0;
    std::vector<connection> connections;
    std::vector<gate_ptr> waiting_gates;

    explicit impl(std::uint16_t wanted)
    {
        ignore_sigpipe();
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::system_error(errno, std::generic_category(), "fake_http_server: pipe2");
        wake_read = fds[0];
        wake_write = fds[1];
        try {
            tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), wanted);
            acceptor.open(ep.protocol());
            acceptor.set_option(tcp::acceptor::reuse_address(true));
            acceptor.bind(ep);
            acceptor.listen(asio::socket_base::max_listen_connections);
            acceptor.non_blocking(true);
            port = acceptor.local_endpoint().port();
        } catch (const std::exception& e) {
            close_wake();
            throw std::runtime_error("fake_http_server: cannot listen on 127.0.0.1:" +
                                     std::to_string(wanted) + ": " + e.what());
        }
    }

    ~impl() { close_wake(); }

    void close_wake()
    {
        if (wake_read >= 0)
            ::close(wake_read);
        if (wake_write >= 0)
            ::close(wake_write);
        wake_read = wake_write = -1;
    }

    // Waits for `events` on `fd`, for the server to stop, or for `limit` to pass.
    wait_result wait_fd(int fd, short events, std::chrono::milliseconds limit) const
    {
        const auto deadline = clock_type::now() + limit;
        for (;;) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
            if (left.count() < 0)
                left = std::chrono::milliseconds(0);
            pollfd fds[2] = {{wake_read, POLLIN, 0}, {fd, events, 0}};
            const int n = ::poll(fds, fd >= 0 ? 2 : 1, static_cast<int>(left.count()));
            if (n < 0 && errno == EINTR)
                continue;
            if (fds[0].revents != 0 || stopping.load())
                return wait_result::stopped;
            if (n > 0 && fd >= 0 && fds[1].revents != 0)
                return wait_result::ready;
            if (n == 0 || left.count() == 0)
                return wait_result::timed_out;
            if (n < 0)
                return wait_result::ready; // let the socket call report the error
        }
    }

    // Sleeps for `d`; false when the server stopped meanwhile.
    bool sleep_for(std::chrono::milliseconds d) const
    {
        return wait_fd(-1, 0, d) == wait_result::timed_out;
    }

    bool write_all(tcp::socket& sock, const char* data, std::size_t size) const
    {
        std::size_t done = 0;
        while (done < size) {
            boost::system::error_code ec;
            done += sock.write_some(asio::buffer(data + done, size - done), ec);
            if (ec == asio::error::would_block || ec == asio::error::try_again) {
                if (wait_fd(sock.native_handle(), POLLOUT, safety_limit) != wait_result::ready)
                    return false;
            } else if (ec) {
                return false;
            }
        }
        return true;
    }

    bool write_all(tcp::socket& sock, const std::string& s) const
    {
        return write_all(sock, s.data(), s.size());
    }

    // Reads into `buf`; 0 on end of stream, error, stop or time-out.
    std::size_t read_some(tcp::socket& sock, char* buf, std::size_t size,
                          std::chrono::milliseconds limit) const
    {
        for (;;) {
            boost::system::error_code ec;
            std::size_t n = sock.read_some(asio::buffer(buf, size), ec);
            if (!ec)
                return n;
            if (ec != asio::error::would_block && ec != asio::error::try_again)
                return 0;
            if (wait_fd(sock.native_handle(), POLLIN, limit) != wait_result::ready)
                return 0;
        }
    }

    // Reads and drops whatever arrives until the peer closes, the server stops or `limit`.
    void drain(tcp::socket& sock, std::chrono::milliseconds limit) const
    {
        const auto deadline = clock_type::now() + limit;
        char buf[4096];
        for (;;) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
            if (left.count() <= 0 || read_some(sock, buf, sizeof buf, left) == 0)
                return;
        }
    }

    enum class read_status
    {
        complete,
        bad,       // read fully but not a valid request
        too_large, // the head or body is over its limit
        gone,      // the client closed or the server stopped first
    };

    read_status read_request(tcp::socket& sock, recorded_request& r)
    {
        std::string data;
        char buf[16384];
        std::size_t head_end = std::string::npos;
        while (head_end == std::string::npos) {
            std::size_t n = read_some(sock, buf, sizeof buf, safety_limit);
            if (n == 0)
                return read_status::gone;
            const std::size_t search_from = data.size() < 3 ? 0 : data.size() - 3;
            data.append(buf, n);
            head_end = data.find("\r\n\r\n", search_from);
            if (head_end == std::string::npos && data.size() > max_head_bytes)
                return read_status::too_large;
        }
        head_end += 4;
        if (head_end > max_head_bytes)
            return read_status::too_large;
        r.raw = data.substr(0, head_end);
        std::size_t length = 0;
        const bool valid = parse_head(r, length);
        if (length > max_body_bytes)
            return read_status::too_large;
        std::string body = data.substr(head_end);
        while (body.size() < length) {
            std::size_t n =
                read_some(sock, buf, std::min(sizeof buf, length - body.size()), safety_limit);
            if (n == 0)
                return read_status::gone;
            body.append(buf, n);
        }
        body.resize(length); // bytes past the body belong to no request we serve
        r.body = body;
        r.raw += body;
        return valid ? read_status::complete : read_status::bad;
    }

    void record(const recorded_request& r)
    {
        std::lock_guard<std::mutex> lock(mutex);
        log.push_back(r);
        cv.notify_all();
    }

    script pick_script(const recorded_request& r)
    {
        std::function<script(const recorded_request&)> handler;
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = routes.find({host_of(r), r.path});
            if (it == routes.end())
                it = routes.find({std::string(), r.path});
            if (it == routes.end())
                return {
                    send(make_reply(404, {{"Content-Type", "text/plain"}, {"Content-Length", "10"}},
                                    "Not Found\n"))};
            route& rt = it->second;
            if (!rt.handler) {
                script s = rt.sequence[std::min(rt.next, rt.sequence.size() - 1)];
                if (rt.next < rt.sequence.size())
                    ++rt.next;
                return s;
            }
            handler = rt.handler;
        }
        // Outside the lock: the handler may look at the server's records.
        return handler(r);
    }

    bool wait_gate(const gate_ptr& g)
    {
        if (!g)
            return true;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping.load())
                return false;
            waiting_gates.push_back(g);
        }
        g->mark_reached();
        const bool released = g->wait_released(safety_limit);
        std::lock_guard<std::mutex> lock(mutex);
        auto it = std::find(waiting_gates.begin(), waiting_gates.end(), g);
        if (it != waiting_gates.end())
            waiting_gates.erase(it);
        return released;
    }

    bool endless(tcp::socket& sock, const std::string& first, const std::string& unit)
    {
        if (!write_all(sock, first))
            return false;
        std::string chunk;
        while (chunk.size() < 64 * 1024)
            chunk += unit;
        for (std::size_t sent = first.size(); sent < endless_limit_bytes; sent += chunk.size()) {
            if (!write_all(sock, chunk))
                return false;
        }
        return true;
    }

    void graceful_close(tcp::socket& sock)
    {
        boost::system::error_code ec;
        sock.shutdown(tcp::socket::shutdown_send, ec);
        // Closing with unread input would send a reset instead of the FIN the test asked
        // for; so wait a little for the client to close its side first.
        if (!ec)
            drain(sock, linger_after_close);
        sock.close(ec);
    }

    void abortive_close(tcp::socket& sock)
    {
        boost::system::error_code ec;
        sock.set_option(asio::socket_base::linger(true, 0), ec);
        sock.close(ec);
    }

    // Runs the script; returns once the connection is finished with.
    void run_script(tcp::socket& sock, const script& sc, const recorded_request& r)
    {
        for (const step& s : sc) {
            bool go_on = true;
            switch (s.kind) {
            case step::send:
                go_on = write_all(sock, s.data);
                break;
            case step::trickle:
                for (std::size_t off = 0; go_on && off < s.data.size(); off += s.block) {
                    if (off != 0)
                        go_on = sleep_for(s.interval);
                    if (go_on)
                        go_on = write_all(sock, s.data.data() + off,
                                          std::min(s.block, s.data.size() - off));
                }
                break;
            case step::wait_gate:
                go_on = wait_gate(s.gate);
                break;
            case step::stall:
            case step::hold_open:
                drain(sock, safety_limit);
                go_on = false;
                break;
            case step::close:
                graceful_close(sock);
                return;
            case step::reset:
                abortive_close(sock);
                return;
            case step::endless_headers:
                go_on = endless(sock, "HTTP/1.0 200 OK\r\n",
                                "X-Filler: " + std::string(100, 'f') + "\r\n");
                break;
            case step::endless_continue:
                go_on = endless(sock, std::string(), "HTTP/1.1 100 Continue\r\n\r\n");
                break;
            case step::serve_ranged:
                go_on = write_all(sock, ranged_reply(s, r));
                break;
            case step::sleep:
                go_on = sleep_for(s.interval);
                break;
            case step::repeat:
                for (std::uint64_t i = 0; go_on && i < s.times; ++i)
                    go_on = write_all(sock, s.data);
                break;
            }
            if (!go_on) {
                boost::system::error_code ec;
                sock.close(ec);
                return;
            }
        }
        graceful_close(sock);
    }

    void serve(tcp::socket sock)
    {
        boost::system::error_code ec;
        sock.non_blocking(true, ec);
        recorded_request r;
        switch (read_request(sock, r)) {
        case read_status::gone:
            sock.close(ec);
            return;
        case read_status::too_large:
            write_all(sock, make_reply(431, {{"Content-Length", "0"}}));
            graceful_close(sock);
            return;
        case read_status::bad:
            record(r);
            write_all(sock, make_reply(400, {{"Content-Length", "0"}}));
            graceful_close(sock);
            return;
        case read_status::complete:
            break;
        }
        record(r);
        script sc;
        try {
            sc = pick_script(r);
        } catch (const std::exception& e) {
            std::cerr << "fake_http_server: handler for " << r.path << " threw: " << e.what()
                      << "\n";
            sc = {send(make_reply(500, {{"Content-Length", "0"}}))};
        }
        run_script(sock, sc, r);
    }

    void reap_finished()
    {
        std::vector<std::thread> finished;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto it = connections.begin(); it != connections.end();) {
                if (it->done->load()) {
                    finished.push_back(std::move(it->thread));
                    it = connections.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& t : finished)
            t.join();
    }

    void accept_loop()
    {
        while (!stopping.load()) {
            const wait_result w = wait_fd(acceptor.native_handle(), POLLIN, safety_limit);
            if (w == wait_result::stopped)
                break;
            if (w == wait_result::timed_out)
                continue;
            boost::system::error_code ec;
            tcp::socket sock(ioc);
            acceptor.accept(sock, ec);
            if (ec)
                continue; // would_block after a spurious wake-up, or a client already gone
            reap_finished();
            auto done = std::make_shared<std::atomic<bool>>(false);
            std::lock_guard<std::mutex> lock(mutex);
            ++accepted;
            ++open;
            cv.notify_all();
            connections.push_back({std::thread([this, done, s = std::move(sock)]() mutable {
                                       serve(std::move(s));
                                       {
                                           std::lock_guard<std::mutex> l(mutex);
                                           --open;
                                           cv.notify_all();
                                       }
                                       done->store(true);
                                   }),
                                   done});
        }
        boost::system::error_code ec;
        acceptor.close(ec);
    }

    void add_route(const std::string& host, const std::string& path, route rt)
    {
        std::lock_guard<std::mutex> lock(mutex);
        routes[{lower(host), path}] = std::move(rt);
    }

    void stop()
    {
        std::lock_guard<std::mutex> stop_lock(stop_mutex);
        if (stopped)
            return;
        stopped = true;
        std::vector<gate_ptr> gates;
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping.store(true);
            gates = waiting_gates;
        }
        const char byte = 1;
        [[maybe_unused]] auto n = ::write(wake_write, &byte, 1);
        for (auto& g : gates)
            g->abort();
        if (acceptor_thread.joinable())
            acceptor_thread.join();
        std::vector<connection> all;
        {
            std::lock_guard<std::mutex> lock(mutex);
            all.swap(connections);
        }
        for (auto& c : all)
            c.thread.join();
    }
};

fake_http_server::fake_http_server(std::uint16_t port) : impl_(std::make_unique<impl>(port))
{
    impl_->acceptor_thread = std::thread([this] { impl_->accept_loop(); });
}

fake_http_server::~fake_http_server()
{
    stop();
}

std::uint16_t fake_http_server::port() const
{
    return impl_->port;
}

std::string fake_http_server::base_url() const
{
    return "http://127.0.0.1:" + std::to_string(impl_->port);
}

std::string fake_http_server::url(const std::string& path) const
{
    return base_url() + path;
}

void fake_http_server::on(const std::string& path, script s)
{
    on(path, std::vector<script>{std::move(s)});
}

void fake_http_server::on(const std::string& path, std::vector<script> sequence)
{
    on_host(std::string(), path, std::move(sequence));
}

void fake_http_server::on_host(const std::string& host, const std::string& path, script s)
{
    on_host(host, path, std::vector<script>{std::move(s)});
}

void fake_http_server::on_host(const std::string& host, const std::string& path,
                               std::vector<script> sequence)
{
    if (sequence.empty())
        throw std::invalid_argument("fake_http_server: empty script sequence for " + path);
    route rt;
    rt.sequence = std::move(sequence);
    impl_->add_route(host, path, std::move(rt));
}

void fake_http_server::on(const std::string& path,
                          std::function<script(const recorded_request&)> handler)
{
    on_host(std::string(), path, std::move(handler));
}

void fake_http_server::on_host(const std::string& host, const std::string& path,
                               std::function<script(const recorded_request&)> handler)
{
    if (!handler)
        throw std::invalid_argument("fake_http_server: empty handler for " + path);
    route rt;
    rt.handler = std::move(handler);
    impl_->add_route(host, path, std::move(rt));
}

std::vector<recorded_request> fake_http_server::requests() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->log;
}

std::vector<recorded_request> fake_http_server::requests_for(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::vector<recorded_request> out;
    for (const auto& r : impl_->log) {
        if (r.path == path)
            out.push_back(r);
    }
    return out;
}

bool fake_http_server::wait_for_requests(std::size_t n, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->cv.wait_for(lock, limit, [&] { return impl_->log.size() >= n; });
}

std::size_t fake_http_server::connection_count() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->accepted;
}

std::size_t fake_http_server::open_connections() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->open;
}

bool fake_http_server::wait_for_idle(std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->cv.wait_for(lock, limit, [&] { return impl_->open == 0; });
}

void fake_http_server::stop()
{
    impl_->stop();
}

} // namespace testsupport
