/*
 * Checks media_download_list as a handle onto a shared body (impl_ptr). Accessors read that body,
 * and a null body reads as empty, zero or null. set_impl swaps only the body of the object it is
 * called on, and items copied out keep their own url and info handles after that body is released.
 * make_body builds every body used here. The last test replaces the body from one thread while
 * three others read it, counting any read that mixes two bodies.
 */
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "downloader/media_download_list.hpp"
#include "media_test_support.hpp"

namespace {

using namespace larkspire::downloader;
using media_test::make_item;

// Builds a body whose items have qualities 2, 3, ... and URLs title/0, title/1, .... The wide
// title is widened char by char, which matches title_utf8 only for ASCII titles, and every caller
// here passes ASCII.
media_download_list::impl_ptr make_body(const std::string& title, int items)
{
    auto body = boost::make_shared<media_download_list::Impl>();
    for (int i = 0; i < items; ++i)
        body->items.push_back(make_item(2 + i, "video/mp4", 1, 2, title + "/" + std::to_string(i)));
    body->title = std::wstring(title.begin(), title.end());
    body->title_utf8 = title;
    // Three 0xFF bytes. AccessorsReadTheBody compares this pointer, not the bytes.
    body->thumbnail = boost::make_shared<std::vector<unsigned char>>(3, 0xFF);
    body->duration = 212000;
    body->page_url = "http://www.youtube.com/watch?v=" + title;
    return body;
}

TEST(MediaDownloadListTest, AccessorsReadTheBody)
{
    const media_download_list::impl_ptr body = make_body("clip", 2);
    // The second argument is the resolved flag that is_resolved reports.
    const media_download_list list(body, true);
    EXPECT_EQ(2u, list.size());
    EXPECT_EQ("clip/1", list.item(1).url->url);
    // Item 1 was built with quality 2 + 1 = 3.
    EXPECT_EQ(3, list.item(1).quality());
    EXPECT_EQ(L"clip", list.title());
    EXPECT_EQ("clip", list.title_utf8());
    EXPECT_EQ(212000, list.duration());
    // Pointer equality, so the list hands out the body's own thumbnail buffer.
    EXPECT_EQ(body->thumbnail, list.thumbnail());
    EXPECT_EQ("http://www.youtube.com/watch?v=clip", list.page_url());
    EXPECT_TRUE(list.is_resolved());
    EXPECT_EQ(body, list.impl());
}

TEST(MediaDownloadListTest, WithoutBodyEverythingIsEmpty)
{
    // A null body: the test expects every accessor below to give empty, zero or null.
    const media_download_list list{media_download_list::impl_ptr(), false};
    EXPECT_EQ(0u, list.size());
    EXPECT_TRUE(list.title().empty());
    EXPECT_TRUE(list.title_utf8().empty());
    EXPECT_EQ(0, list.duration());
    EXPECT_FALSE(list.thumbnail());
    EXPECT_TRUE(list.page_url().empty());
    EXPECT_FALSE(list.is_resolved());
}

TEST(MediaDownloadItemTest, CopiesShareTheirHandles)
{
    const media_download_item item = make_item(4, "video/mp4");
    media_download_item copy = make_item(6);
    // Assignment over an item built with other handles. The pointer checks below show that url and
    // info are shared with item, not duplicated.
    copy = item;
    EXPECT_EQ(item.url.get(), copy.url.get());
    EXPECT_EQ(item.info.get(), copy.info.get());
    // 1000 is the content length that make_item always sets. make_item leaves width and height
    // unset, and they read 0.
    EXPECT_EQ(1000, copy.content_length());
    EXPECT_EQ(4, copy.quality());
    EXPECT_EQ(0, copy.width());
    EXPECT_EQ(0, copy.height());
    EXPECT_EQ(2, copy.video_codec());
    EXPECT_EQ(2, copy.audio_codec());
}

TEST(MediaDownloadHandleTest, DefaultsMeanUnknown)
{
    const media_url_handle url;
    // -1 is the unknown length, and stream() in the downloader tests leaves it in place when no
    // length is given.
    EXPECT_EQ(-1, url.content_length);
    EXPECT_TRUE(url.cookie.empty());
    const media_info_handle info;
    // 1 is the default for quality, container and both codecs. quality_from_height and
    // container_from_mime_type also return 1 for input they do not place.
    EXPECT_EQ(1, info.quality);
    EXPECT_EQ(1, info.container);
    EXPECT_EQ(1, info.video_codec);
    EXPECT_EQ(1, info.audio_codec);
    EXPECT_EQ(0, info.duration);
}

// A playlist entry: the list object held by the application gets the parsed page's body; another
// list that shared the entry's body keeps it, and neither resolved flag changes.
TEST(MediaDownloadListTest, SetImplReplacesTheBodyOfThisListOnly)
{
    const media_download_list::impl_ptr entry = make_body("entry", 0);
    const media_download_list_ptr held = boost::make_shared<media_download_list>(entry, false);
    // This is the same object as held, not a second list, so it must see the new body.
    const media_download_list_ptr holder_copy = held;
    // A separate list sharing the entry body, which set_impl on held must not reach.
    const media_download_list other(entry, false);

    const media_download_list::impl_ptr parsed = make_body("parsed", 3);
    held->set_impl(parsed);

    EXPECT_EQ(parsed, holder_copy->impl());
    EXPECT_EQ(3u, holder_copy->size());
    EXPECT_EQ(L"parsed", holder_copy->title());
    // set_impl leaves the false flag given at construction.
    EXPECT_FALSE(holder_copy->is_resolved());
    EXPECT_EQ(entry, other.impl());
    EXPECT_EQ(0u, other.size());
    EXPECT_EQ(L"entry", other.title());
}

TEST(MediaDownloadListTest, ItemOutlivesAReplacedBody)
{
    media_download_list list(make_body("old", 2), true);
    // The item holds its own url and info handles, so it stays usable after the body it came from
    // is released.
    const media_download_item item = list.item(0);
    list.set_impl(make_body("new", 1)); // the old body is released here
    EXPECT_EQ("old/0", item.url->url);
    // Quality 2 belongs to item 0 of the old body (2 + 0).
    EXPECT_EQ(2, item.quality());
}

// Readers on other threads while the body is replaced again and again: each read sees one whole
// body, and no reader touches a body that was already released.
TEST(MediaDownloadListTest, ConcurrentReadersDuringSetImpl)
{
    media_download_list list(make_body("b0", 1), false);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                // Checks one copied body pointer. Every body built below has a title exactly one
                // character longer than its item count.
                const media_download_list::impl_ptr body = list.impl();
                if (body->title_utf8.size() != body->items.size() + 1)
                    ++torn;
                // title and page_url are separate calls that may each see a different body. So
                // only what every body shares is checked: the leading 'b' and the watch?v=b
                // address.
                const std::wstring title = list.title();
                if (title.empty() || title[0] != L'b')
                    ++torn;
                if (list.page_url().find("watch?v=b") == std::string::npos)
                    ++torn;
                (void)list.size();
                (void)list.thumbnail();
            }
        });
    }
    // Body i has a title of i + 1 characters and i items, so the readers can check consistency.
    for (int i = 0; i < 3000; ++i) {
        // n runs from 0 to 5, giving titles b to bxxxxx with 0 to 5 items. Each set_impl drops the
        // previous body while readers may still hold it.
        const int n = i % 6;
        list.set_impl(make_body("b" + std::string(n, 'x'), n));
    }
    // Readers are joined before torn is read, so every count is in.
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(0, torn.load());
}

} // namespace
