/*
 * Imitates a web site on top of testsupport::fake_http_server. Tests register an answer for each
 * host and exact target, and small helpers build the usual replies: pages with cookies and a
 * length, probe headers, status bodies and redirects. site keeps its answers in a shared routes
 * table guarded by a mutex. answer_each fills that table and installs one server handler per host
 * and path; the handler looks up each request's full target on the server's connection threads.
 * requests_to and expect_probe read back what the server recorded, and short_timeouts lowers
 * urdl's stream time-outs for as long as it lives.
 */
#include "fake_site.hpp"

#include <gtest/gtest.h>
#include <urdl/istreambuf.hpp>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace fake_site {

using testsupport::recorded_request;
using testsupport::script;

std::string read_file(const std::string& path)
{
    // Binary mode keeps the fixture bytes exactly as stored, with no newline translation.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read fixture " + path);
    // Streaming rdbuf() copies the whole file in one step; an empty file yields an empty string
    // rather than an error.
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string set_cookie(const std::string& name, const std::string& value)
{
    return name + "=" + value + "; path=/";
}

testsupport::step page_reply(const std::string& body, const std::vector<std::string>& set_cookies,
                             const std::string& content_type)
{
    std::vector<std::pair<std::string, std::string>> headers{{"Content-Type", content_type}};
    for (const auto& c : set_cookies)
        headers.emplace_back("Set-Cookie", c);
    // Content-Length is counted from the body as given. The Set-Cookie lines come before it, in
    // the order the caller passed them.
    headers.emplace_back("Content-Length", std::to_string(body.size()));
    return testsupport::send(testsupport::make_reply(200, headers, body, "OK"));
}

testsupport::step probe_reply(const std::string& content_type, const std::string& content_length,
                              int status)
{
    std::vector<std::pair<std::string, std::string>> headers{{"Content-Type", content_type}};
    // An empty length leaves the header out entirely, so a test can serve a probe reply that has
    // no length.
    if (!content_length.empty())
        headers.emplace_back("Content-Length", content_length);
    return testsupport::send(testsupport::make_reply(status, headers, "", "X"));
}

std::string trimmed_header(const recorded_request& r, const std::string& name)
{
    // Cuts the surrounding whitespace from whatever header() returns for the name.
    return boost::algorithm::trim_copy(r.header(name));
}

short_timeouts::short_timeouts(std::uint32_t open_ms, std::uint32_t read_ms)
{
    // Both values are in milliseconds. The destructor resets both to istreambuf::default_timeout,
    // not to the values that were set before, so an inner object does not bring back an outer
    // object's settings.
    urdl::detail::set_initial_timeouts_for_testing(open_ms, read_ms);
}

short_timeouts::~short_timeouts()
{
    urdl::detail::set_initial_timeouts_for_testing(urdl::istreambuf::default_timeout,
                                                   urdl::istreambuf::default_timeout);
}

// Answers by (host, target); filled before the code under test runs, read on the server's
// connection threads.
struct site::routes
{
    // Guards both containers: the test thread replaces answers while connection threads look them
    // up.
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, std::function<script(const recorded_request&)>>
        answers;                                              // (host, target)
    // Records the (host, path) pairs that already have a server handler, so each pair gets exactly
    // one handler however many targets share it.
    std::set<std::pair<std::string, std::string>> registered; // (host, path)
};

// Handlers receive only a weak_ptr to routes_, so the server's threads never extend the table's
// life.
site::site(std::string fixture_dir, std::uint16_t port)
    : dir_(std::move(fixture_dir)), routes_(std::make_shared<routes>()), server_(port)
{
}

std::string site::fixture(const std::string& name) const
{
    return read_file(dir_ + "/" + name);
}

void site::answer(const std::string& host, const std::string& target, script s)
{
    // The script is moved into the lambda, and a copy is returned for every request, so each
    // request replays the same script.
    answer_each(host, target, [s = std::move(s)](const recorded_request&) { return s; });
}

void site::answer_each(const std::string& host, const std::string& target,
                       std::function<script(const recorded_request&)> make)
{
    // The key uses the lowered host, and the handler captures that lowered name too. For example,
    // target "/watch?v=A" gives path "/watch"; "/watch?v=B" shares that handler and differs only
    // in its answers key.
    const std::string h = boost::algorithm::to_lower_copy(host);
    const std::string path = target.substr(0, target.find('?'));
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(routes_->mutex);
        // Assigning to the map replaces any earlier answer for the same host and target.
        routes_->answers[{h, target}] = std::move(make);
        first = routes_->registered.insert({h, path}).second;
    }
    // A later target on an already registered host and path needs no new handler: the existing
    // handler finds it in answers.
    if (!first)
        return;
    std::weak_ptr<routes> table = routes_;
    server_.on_host(host, path, [table, h](const recorded_request& r) -> script {
        // The function is copied out under the lock and called after the lock is released, so a
        // slow script maker does not block other connections or new registrations.
        std::function<script(const recorded_request&)> make;
        // If the routes table is gone, lock() fails, make stays empty and the request falls
        // through to 404.
        if (auto t = table.lock()) {
            std::lock_guard<std::mutex> lock(t->mutex);
            auto it = t->answers.find({h, r.target});
            if (it != t->answers.end())
                make = it->second;
        }
        if (make)
            return make(r);
        // A registered path with an unknown target, such as a different query, gets this 404. "Not
        // Found\n" is 10 bytes, matching the header.
        return {testsupport::reply(404, {{"Content-Length", "10"}}, "Not Found\n")};
    });
}

void site::page(const std::string& host, const std::string& target, const std::string& fixture_name,
                const std::vector<std::string>& set_cookies, const std::string& content_type)
{
    answer(host, target, {page_reply(fixture(fixture_name), set_cookies, content_type)});
}

void site::text(const std::string& host, const std::string& target, const std::string& body,
                const std::vector<std::string>& set_cookies)
{
    answer(host, target, {page_reply(body, set_cookies)});
}

void site::status(const std::string& host, const std::string& target, int status)
{
    // The body "error" is 5 bytes, matching Content-Length.
    answer(host, target, {testsupport::reply(status, {{"Content-Length", "5"}}, "error")});
}

void site::redirect(const std::string& host, const std::string& target, const std::string& location,
                    int status)
{
    answer(host, target, {testsupport::redirect(status, location)});
}

void site::probe(const std::string& host, const std::string& target,
                 const std::string& content_type, const std::string& content_length, int status)
{
    answer(host, target, {probe_reply(content_type, content_length, status)});
}

std::vector<recorded_request> site::requests_to(const std::string& host,
                                                const std::string& target) const
{
    std::vector<recorded_request> found;
    for (const auto& r : server_.requests()) {
        std::string h = r.header("Host");
        // A Host value such as "www1.megavideo.com:80" is cut at the colon; without a colon, find
        // returns npos and the whole value is kept. The host comparison ignores case, but the
        // target must match exactly, query included.
        h = h.substr(0, h.find(':'));
        if (boost::algorithm::iequals(h, host) && r.target == target)
            found.push_back(r);
    }
    return found;
}

void expect_probe(const recorded_request& r, const std::string& cookie)
{
    // Each check streams the target, so a failure names the request it concerns.
    EXPECT_EQ(r.method, "HEAD") << r.target;
    EXPECT_EQ(trimmed_header(r, "Cookie"), cookie) << r.target;
    EXPECT_FALSE(r.has_header("Referer")) << r.target;
    EXPECT_FALSE(r.has_header("Connection")) << r.target;
}

} // namespace fake_site
