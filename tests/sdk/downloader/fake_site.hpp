#pragma once

// An imitation of a video site for parser tests: fixture files and canned replies served by the
// scripted server under the site's host names, keyed by host and exact request target (path and
// query), plus checks of the probe requests the parsers send.

#include "support/fake_http_server.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace fake_site {

// The whole content of a file; throws std::runtime_error when it cannot be read.
std::string read_file(const std::string& path);

// "name=value; path=/" (the ";" matters: the cookie pair ends there).
std::string set_cookie(const std::string& name, const std::string& value);

// A reply with Content-Type, Content-Length, the Set-Cookie lines and the body.
testsupport::step page_reply(const std::string& body, const std::vector<std::string>& set_cookies,
                             const std::string& content_type = "text/html");

// The headers a stream probe (HEAD) answers with; an empty length sends no Content-Length.
testsupport::step probe_reply(const std::string& content_type, const std::string& content_length,
                              int status = 200);

// A header value without the blanks around it ("Cookie" lines end in two spaces).
std::string trimmed_header(const testsupport::recorded_request& r, const std::string& name);

// Shorter stream time-outs for the life of the object: a silent fake costs moments, not minutes.
class short_timeouts
{
public:
    explicit short_timeouts(std::uint32_t open_ms = 3000, std::uint32_t read_ms = 3000);
    ~short_timeouts();
    short_timeouts(const short_timeouts&) = delete;
    short_timeouts& operator=(const short_timeouts&) = delete;
};

class site
{
public:
    // Serves files from `fixture_dir`. Port 80 inside the isolated runner, 0 for an ephemeral one.
    explicit site(std::string fixture_dir, std::uint16_t port = 80);

    testsupport::fake_http_server& server() { return server_; }
    std::string fixture(const std::string& name) const;

    // Every route answers one exact target ("/watch?v=VID") on one host; a target without a route
    // gets 404. Registering a target again replaces its answer.
    void answer(const std::string& host, const std::string& target, testsupport::script s);
    // As answer, with the script made from each request (a Range header, say).
    void answer_each(const std::string& host, const std::string& target,
                     std::function<testsupport::script(const testsupport::recorded_request&)> make);
    void page(const std::string& host, const std::string& target, const std::string& fixture_name,
              const std::vector<std::string>& set_cookies = {},
              const std::string& content_type = "text/html");
    void text(const std::string& host, const std::string& target, const std::string& body,
              const std::vector<std::string>& set_cookies = {});
    void status(const std::string& host, const std::string& target, int status);
    void redirect(const std::string& host, const std::string& target, const std::string& location,
                  int status = 301);
    void probe(const std::string& host, const std::string& target, const std::string& content_type,
               const std::string& content_length, int status = 200);

    // Requests that reached one host and target, in arrival order.
    std::vector<testsupport::recorded_request> requests_to(const std::string& host,
                                                           const std::string& target) const;

private:
    struct routes;
    std::string dir_;
    std::shared_ptr<routes> routes_;
    testsupport::fake_http_server server_;
};

// The probe of a candidate stream: a HEAD with the page's cookie and no Referer or Connection.
void expect_probe(const testsupport::recorded_request& r, const std::string& cookie);

} // namespace fake_site
