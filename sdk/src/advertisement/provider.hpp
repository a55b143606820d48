#pragma once

#include "advertisement/rand48.hpp"
#include "base.hpp"

#include <cstdint>
#include <ctime>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace larkspire {
namespace advertisement {

namespace details {

// One advertisement of a slot.
struct rotation
{
    std::string id;
    std::string extra; // not filled by the feed
    std::string url;
    std::string text; // UTF-8
    std::uint32_t rate = 0;
};
typedef boost::shared_ptr<rotation> rotation_ptr;

// One slot: its key, its advertisements in feed order and the generator it draws them with.
struct context
{
    explicit context(std::uint32_t seed_seconds) : generator(seed_seconds) {}

    std::string id;
    std::vector<rotation_ptr> rotations;
    rand48 generator;
};
typedef boost::shared_ptr<context> context_ptr;
typedef std::vector<context_ptr> context_list;

} // namespace details

// The advertisement handed to the caller.
class instance : private interface_base
{
public:
    virtual ~instance() = default;
    virtual const std::string& id() const = 0;
    virtual const std::string& url() const = 0;
    // The display text decoded; bytes that are not UTF-8 show as U+FFFD.
    virtual const std::wstring& wtext() const = 0;
    virtual const std::string& text() const = 0;
    virtual const std::vector<std::string>& extras() const = 0;
};
typedef boost::shared_ptr<instance> instance_ptr;

class instance_impl : public instance
{
public:
    instance_impl(std::string id, std::string url, std::wstring wtext, std::string text,
                  std::vector<std::string> extras);
    const std::string& id() const override { return id_; }
    const std::string& url() const override { return url_; }
    const std::wstring& wtext() const override { return wtext_; }
    const std::string& text() const override { return text_; }
    const std::vector<std::string>& extras() const override { return extras_; }

private:
    std::string id_;
    std::string url_;
    std::wstring wtext_;
    std::string text_;
    std::vector<std::string> extras_;
};

// A loaded feed: the slots meant for this client. Lookups advance the slots' generators, so one
// provider serves one thread at a time.
class provider : private interface_base
{
public:
    enum State
    {
        state_loaded = 1,
        state_invalid_url = 2,
        state_download_failed = 3,
        state_parse_failed = 4,
    };

    class Impl;

    explicit provider(details::context_list contexts);
    virtual ~provider();
    provider(const provider&) = delete;
    provider& operator=(const provider&) = delete;

    // One advertisement of the first slot whose key is empty or equals key, drawn by weight;
    // empty when no slot matches, the slot has no advertisement or its weights sum to 0.
    instance_ptr get_instance(const std::string& key);

    const details::context_list& contexts() const;

private:
    std::unique_ptr<Impl> impl_;
};
typedef boost::shared_ptr<provider> provider_ptr;

// Called exactly once per download with the outcome; the provider is set only for
// state_loaded.
typedef boost::function<void(provider::State, provider_ptr)> load_callback;

// "larkspire(Linux)"
std::string make_user_agent();

// Checks the address and fetches and reads the feed on a detached thread, which reports to
// callback. An address that does not parse is reported as state_invalid_url and a thread that
// cannot be started as state_download_failed, both on the calling thread, and false returned.
bool start_provider_download(const std::string& url, const std::string& edition,
                             const std::string& platform, const std::string& version,
                             const std::string& country, const std::string& language,
                             load_callback callback);

// The feed thread's body: fetch, read, report once. Never throws.
void download_provider(const std::string& url, const std::string& edition,
                       const std::string& platform, const std::string& version,
                       const std::string& country, const std::string& language,
                       load_callback callback, const std::string& user_agent);

// Fills out with the slots of the feed read from in that this client passes. Throws on a
// refused or malformed document and on a missing or bad "rate".
void parse_provider_xml(details::context_list& out, std::istream& in, const std::string& edition,
                        const std::string& platform, const std::string& version,
                        const std::string& country, const std::string& language);

namespace detail {
// Test seam: the clock that seeds each slot's generator (an empty function restores time()).
void set_clock_for_testing(std::function<std::time_t()> clock);
} // namespace detail

} // namespace advertisement
} // namespace larkspire
