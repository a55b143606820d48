// The reply header helpers of the page fetchers and the ranged transfer, fed any header block.
// Invariants: none of them throws; the pairs come from the block's lines; the media test, the
// cookie text and the byte ranges are consistent with the pairs they were read from.

#include "fuzz_check.hpp"

#include "downloader/http_headers.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace dl = larkspire::downloader;

namespace {

bool same(const dl::content_range& a, const dl::content_range& b)
{
    return a.first == b.first && a.last == b.last && a.total == b.total;
}

// A range that reads is printed in its plain form and must read back the same.
void check_range(const std::string& value)
{
    dl::content_range range{7, 8, 9};
    if (!dl::parse_content_range(value, range)) {
        FUZZ_CHECK(same(range, dl::content_range{7, 8, 9}));
        return;
    }
    const std::string plain = "bytes " + std::to_string(range.first) + "-" +
                              std::to_string(range.last) + "/" + std::to_string(range.total);
    dl::content_range again;
    FUZZ_CHECK(dl::parse_content_range(plain, again));
    FUZZ_CHECK(same(again, range));
}

bool same_wide(const dl::wide_content_range& a, const dl::wide_content_range& b)
{
    return a.has_span == b.has_span && a.first == b.first && a.last == b.last &&
           a.has_total == b.has_total && a.total == b.total;
}

// The same for the 64-bit reader, whose either part may be "*".
void check_wide_range(const std::string& value)
{
    dl::wide_content_range range;
    range.first = 7;
    if (!dl::parse_wide_content_range(value, range)) {
        FUZZ_CHECK(range.first == 7 && !range.has_span && !range.has_total);
        return;
    }
    FUZZ_CHECK(range.has_span || range.has_total);
    const std::string span =
        range.has_span ? std::to_string(range.first) + "-" + std::to_string(range.last) : "*";
    const std::string total = range.has_total ? std::to_string(range.total) : "*";
    dl::wide_content_range again;
    FUZZ_CHECK(dl::parse_wide_content_range("bytes " + span + "/" + total, again));
    FUZZ_CHECK(same_wide(again, range));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string block = fuzz::text(data, size);

    dl::header_list headers{{"stale", "pair"}};
    dl::parse_headers(block, headers);
    // Every pair ends at a colon of its own in the block.
    FUZZ_CHECK(headers.size() <= fuzz::count_of(block, ':'));
    for (const auto& pair : headers) {
        FUZZ_CHECK(!pair.first.empty() && pair.first.find(':') == std::string::npos);
        FUZZ_CHECK(!pair.second.empty());
        FUZZ_CHECK(pair.first.size() + pair.second.size() < block.size());
    }

    std::string type = "stale";
    std::int64_t length = 12345;
    const bool video = dl::parse_media_headers(headers, type, length);
    FUZZ_CHECK(video == !type.empty());
    FUZZ_CHECK(type.empty() || type.find("video") != std::string::npos);
    FUZZ_CHECK(length >= -1);

    // The cookie text is the Set-Cookie pairs joined by "; ": never longer than their values.
    const std::string cookie = dl::make_cookie_header(headers);
    std::size_t set_cookie = 0, budget = 0;
    for (const auto& pair : headers) {
        if (pair.first == "Set-Cookie") {
            ++set_cookie;
            budget += pair.second.size() + 2;
        }
    }
    FUZZ_CHECK(set_cookie > 0 || cookie.empty());
    FUZZ_CHECK(cookie.size() <= budget);

    dl::content_range found{1, 2, 3};
    const std::string* first_range = nullptr;
    for (const auto& pair : headers) {
        if (pair.first == "Content-Range") {
            first_range = &pair.second;
            break;
        }
    }
    const bool has_range = dl::find_content_range(headers, found);
    if (!first_range) {
        FUZZ_CHECK(!has_range && same(found, dl::content_range{1, 2, 3}));
    } else {
        dl::content_range direct;
        FUZZ_CHECK(dl::parse_content_range(*first_range, direct) == has_range);
        if (has_range)
            FUZZ_CHECK(same(direct, found));
        check_range(*first_range);
    }
    check_range(block);

    dl::wide_content_range wide;
    if (dl::find_wide_content_range(headers, wide))
        FUZZ_CHECK(wide.has_span || wide.has_total);
    for (const auto& pair : headers)
        check_wide_range(pair.second);
    check_wide_range(block);
    return 0;
}
