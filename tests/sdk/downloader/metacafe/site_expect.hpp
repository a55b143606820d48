#pragma once

// Checks shared by the fake-site tests of the Metacafe, XNXX, Vimeo, Dailymotion and Facebook
// parsers: fixture edits and the expected content of a parsed list.

#include "downloader/media_download_list.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace site_expect {

// (text to find, replacement): every case states how its page differs from the main fixture.
using edits = std::vector<std::pair<std::string, std::string>>;

// Applies each edit to its first occurrence; a missing text is a broken fixture, not a case.
inline std::string apply(std::string text, const edits& changes)
{
    for (const auto& e : changes) {
        const auto at = text.find(e.first);
        if (at == std::string::npos)
            throw std::runtime_error("fixture does not contain: " + e.first);
        text.replace(at, e.first.size(), e.second);
    }
    return text;
}

struct item
{
    std::int32_t quality;
    std::string url;
    std::int64_t content_length;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct list
{
    std::string title;
    std::int32_t duration;
    std::string thumbnail; // the image bytes; "" for none
    std::vector<item> items;
};

// The list as a parser must hand it over; `codec` and `item_duration` hold for every item.
inline void expect_list(const larkspire::downloader::media_download_list_ptr& got, const list& want,
                        const std::string& page_url, std::int32_t codec, std::int64_t item_duration,
                        std::int32_t container = 3)
{
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->is_resolved());
    EXPECT_EQ(got->title_utf8(), want.title);
    EXPECT_EQ(got->duration(), want.duration);
    EXPECT_EQ(got->page_url(), page_url);
    if (want.thumbnail.empty()) {
        EXPECT_FALSE(got->thumbnail());
    } else {
        EXPECT_TRUE(got->thumbnail());
        if (got->thumbnail()) {
            EXPECT_EQ(std::string(got->thumbnail()->begin(), got->thumbnail()->end()),
                      want.thumbnail);
        }
    }
    ASSERT_EQ(got->size(), want.items.size());
    for (std::size_t i = 0; i < want.items.size(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        const auto it = got->item(i);
        EXPECT_EQ(it.quality(), want.items[i].quality);
        EXPECT_EQ(it.url->url, want.items[i].url);
        EXPECT_EQ(it.content_length(), want.items[i].content_length);
        EXPECT_EQ(it.width(), want.items[i].width);
        EXPECT_EQ(it.height(), want.items[i].height);
        EXPECT_EQ(it.video_codec(), codec);
        EXPECT_EQ(it.audio_codec(), codec);
        EXPECT_EQ(it.info->container, container);
        EXPECT_EQ(it.info->duration, item_duration);
    }
}

} // namespace site_expect
