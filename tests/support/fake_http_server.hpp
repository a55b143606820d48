#pragma once

// A scripted HTTP server for tests. It listens on 127.0.0.1 (an ephemeral port, or a fixed one
// such as 80 inside the isolated runner), serves each connection on a thread of its own and
// answers according to the script registered for the request's host and path. Every request is
// recorded with its exact bytes.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// One request as the server received it.
struct recorded_request
{
    std::string raw;     // the exact bytes: request line, headers, empty line and body
    std::string method;  // "GET"
    std::string target;  // "/watch?v=x"
    std::string path;    // "/watch"
    std::string query;   // "v=x" (without "?")
    std::string version; // "HTTP/1.0"
    std::vector<std::pair<std::string, std::string>> headers; // in order, as sent
    std::string body; // Content-Length bytes after the header block

    // The value of the first header whose name equals `name` ignoring ASCII case; "" if none.
    std::string header(const std::string& name) const;
    bool has_header(const std::string& name) const;
};

// A one-shot latch a script waits on: the test releases it to let the script go on.
class gate
{
public:
    void release();
    // Waits until released or the server stops; true when released.
    bool wait_released(std::chrono::milliseconds limit);
    bool released() const;
    // True once a script has reached this gate.
    bool reached() const;
    bool wait_reached(std::chrono::milliseconds limit) const;

private:
    friend class fake_http_server;
    void mark_reached();
    void abort();
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    bool released_ = false;
    bool reached_ = false;
    bool aborted_ = false;
};
using gate_ptr = std::shared_ptr<gate>;

// How a `serve_ranged` step treats a "Range: bytes=a-b" request header.
enum class range_mode
{
    honour, // 206 with Content-Range, or 416 when the range starts at or past the end
    ignore, // always 200 with the whole body
    always_416,
};

// One step of a script. Build steps with the functions below.
struct step
{
    enum kind_t
    {
        send,             // write `data`
        trickle,          // write `data` in blocks of `block` bytes, `interval` apart
        wait_gate,        // wait until `gate` is released (or the server stops)
        stall,            // never answer; keep the socket open until the client or server closes
        hold_open,        // keep the socket open until the client closes (keep-alive server)
        close,            // graceful close (FIN); ends the script
        reset,            // abortive close (RST, SO_LINGER 0); ends the script
        endless_headers,  // status line, then header lines until the client goes (bounded)
        endless_continue, // "HTTP/1.1 100 Continue" replies until the client goes (bounded)
        serve_ranged,     // answer from `data` according to the Range header and `mode`
        sleep,            // pause for `interval`
        repeat,           // write `data` `times` times over (a large body never held whole)
    };
    kind_t kind = send;
    std::string data;
    std::size_t block = 0;
    std::uint64_t times = 0;
    std::chrono::milliseconds interval{0};
    gate_ptr gate;
    range_mode mode = range_mode::honour;
    std::string content_type; // for serve_ranged
};

// The whole reply: "HTTP/1.0 <status> <reason>", the headers in order, the empty line, the body.
// No header is added on its own: pass Content-Length when the test wants one.
std::string make_reply(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                       const std::string& body = std::string(),
                       const std::string& reason = std::string());
// As make_reply, with "Content-Length" (the body's size) and "Content-Type" added.
std::string make_ok(const std::string& body, const std::string& content_type = "text/html");

step send(std::string bytes);
step reply(int status, const std::vector<std::pair<std::string, std::string>>& headers,
           const std::string& body = std::string());
step ok(const std::string& body, const std::string& content_type = "text/html");
step redirect(int status, const std::string& location);
step trickle(std::string bytes, std::size_t block, std::chrono::milliseconds interval);
step wait_for(gate_ptr g);
step stall();
step hold_open();
step close();
step reset();
step endless_headers();
step endless_continue();
step serve_ranged(std::string content, range_mode mode = range_mode::honour,
                  const std::string& content_type = "video/mp4");
step pause_for(std::chrono::milliseconds d);
step repeat(std::string bytes, std::uint64_t times);

// Steps run in order for one request; after the last step the connection is closed gracefully
// unless a step ended it already (stall/hold_open/reset/close).
using script = std::vector<step>;

class fake_http_server
{
public:
    // port 0: an ephemeral port. The server is listening when the constructor returns.
    explicit fake_http_server(std::uint16_t port = 0);
    ~fake_http_server(); // stops, releases every waiting gate, closes every socket, joins threads

    fake_http_server(const fake_http_server&) = delete;
    fake_http_server& operator=(const fake_http_server&) = delete;

    std::uint16_t port() const;
    // "http://127.0.0.1:<port>"
    std::string base_url() const;
    // base_url() + path
    std::string url(const std::string& path) const;

    // Route requests. A route matches on the request path (target without the query); the host
    // form also requires the Host header (without port, ignoring case) to equal `host`.
    // Each matching request takes the next script of the route; the last one is reused.
    // Host routes win over host-less ones; an unmatched request gets a 404 with a short body.
    void on(const std::string& path, script s);
    void on(const std::string& path, std::vector<script> sequence);
    void on_host(const std::string& host, const std::string& path, script s);
    void on_host(const std::string& host, const std::string& path, std::vector<script> sequence);
    // Answer computed from the request (runs on the connection's thread).
    void on(const std::string& path, std::function<script(const recorded_request&)> handler);
    void on_host(const std::string& host, const std::string& path,
                 std::function<script(const recorded_request&)> handler);

    // Requests received so far, in arrival order (a request is recorded once fully read).
    std::vector<recorded_request> requests() const;
    std::vector<recorded_request> requests_for(const std::string& path) const;
    // Waits until at least n requests were recorded; false on time-out.
    bool wait_for_requests(std::size_t n, std::chrono::milliseconds limit) const;
    // Connections accepted so far (also those that sent nothing).
    std::size_t connection_count() const;
    // Connections whose socket the server still holds open (a client that hangs up early or
    // keeps a socket open after a reply shows here until the server closes its end).
    std::size_t open_connections() const;
    // Waits until the server holds no connection open; false on time-out.
    bool wait_for_idle(std::chrono::milliseconds limit) const;

    void stop();

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

// True when running inside tests/support/isolated-run (BRINDLE_ISOLATED=1), where the sites'
// host names resolve to 127.0.0.1 and port 80 may be bound.
bool in_isolated_runner();

} // namespace testsupport
