// The YouTube video-information reply (JSON) that names the titles of a playlist's videos.
// Invariants: the reader never throws; a refused reply leaves the entries as they were; a read
// one gives at most one entry per byte, bounded texts, and titles that are UTF-8 with their wide
// form beside them.

#include "fuzz_check.hpp"

#include "downloader/youtube/playlist.hpp"
#include "text.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace yt = larkspire::downloader::youtube;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string reply = fuzz::text(data, size);
    std::vector<yt::playlist_entry> entries(1);
    entries[0].title = "kept";
    if (!yt::read_youtube_info(reply, entries)) {
        FUZZ_CHECK(entries.size() == 1 && entries[0].title == "kept");
        return 0;
    }
    FUZZ_CHECK(entries.size() <= reply.size());
    for (const yt::playlist_entry& entry : entries) {
        FUZZ_CHECK(larkspire::is_utf8(entry.title));
        FUZZ_CHECK(entry.wtitle == larkspire::utf8_to_wide(entry.title));
        // A byte that is not UTF-8 may come out as U+FFFD, three bytes.
        const std::size_t limit = 3 * reply.size();
        FUZZ_CHECK(entry.title.size() <= limit && entry.username.size() <= limit &&
                   entry.encrypted_id.size() <= limit);
    }
    return 0;
}
