// The advertisement feed, read for two clients: one that names itself and one that names
// nothing (so every filter passes and every slot is read). Invariants: a refused feed throws a
// standard exception and leaves no slot; a read one has at most one slot or advertisement per
// element, texts no longer than the feed, and every draw returns one of its slot's entries.

#include "fuzz_check.hpp"

#include "advertisement/provider.hpp"
#include "text.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>

namespace ad = larkspire::advertisement;

namespace {

struct client
{
    const char* edition;
    const char* platform;
    const char* version;
    const char* country;
    const char* language;
};

void check_draw(ad::provider& provider, const std::string& key)
{
    const ad::details::context* chosen = nullptr;
    for (const auto& c : provider.contexts()) {
        if (c->id.empty() || c->id == key) {
            chosen = c.get();
            break;
        }
    }
    std::uint64_t sum = 0;
    if (chosen)
        for (const auto& r : chosen->rotations)
            sum += r->rate;

    const ad::instance_ptr drawn = provider.get_instance(key);
    FUZZ_CHECK(static_cast<bool>(drawn) == (sum > 0));
    if (!drawn)
        return;
    bool found = false;
    for (const auto& r : chosen->rotations)
        found =
            found || (r->id == drawn->id() && r->url == drawn->url() && r->text == drawn->text());
    FUZZ_CHECK(found);
    FUZZ_CHECK(drawn->wtext() == larkspire::utf8_to_wide_lenient(drawn->text()));
}

void read_as(const std::string& feed, const client& who)
{
    ad::details::context_list slots(1, ad::details::context_ptr(new ad::details::context(0)));
    std::istringstream in(feed);
    try {
        ad::parse_provider_xml(slots, in, who.edition, who.platform, who.version, who.country,
                               who.language);
    } catch (const std::exception&) {
        FUZZ_CHECK(slots.empty());
        return;
    }
    const std::size_t elements = fuzz::count_of(feed, '<');
    std::size_t rotations = 0;
    for (const auto& c : slots) {
        FUZZ_CHECK(c && c->id.size() <= feed.size());
        rotations += c->rotations.size();
        for (const auto& r : c->rotations) {
            FUZZ_CHECK(r && r->id.size() <= feed.size() && r->url.size() <= feed.size() &&
                       r->text.size() <= feed.size() && r->extra.empty());
        }
    }
    FUZZ_CHECK(slots.size() + rotations <= elements);

    std::vector<std::string> keys{"", "unknown"};
    for (const auto& c : slots)
        keys.push_back(c->id);
    ad::provider provider(slots);
    for (const std::string& key : keys)
        check_draw(provider, key);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool fixed_clock = [] {
        // The same input must draw the same way on every run.
        ad::detail::set_clock_for_testing([] { return std::time_t(1300000000); });
        return true;
    }();
    (void)fixed_clock;

    const std::string feed = fuzz::text(data, size);
    read_as(feed, client{"free", "linux", "1,2,0,0", "US", "en"});
    read_as(feed, client{"", "", "", "", ""});
    return 0;
}
