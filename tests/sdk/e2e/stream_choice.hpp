#pragma once

// The stream the application takes from a parsed page: the best one of at most 720 lines.

#include "downloader/media_download_list.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace e2e {

// Quality codes 4 (481-720 lines) to 7 (2-240 lines) qualify; lower is better. Code 1 (height
// unknown) and codes 2 and 3 (above 720 lines) are never taken. Among equal codes the last one in
// list order wins. -1 when nothing qualifies.
inline int best_up_to_720(const std::vector<std::int32_t>& qualities)
{
    int best = -1;
    for (std::size_t i = 0; i < qualities.size(); ++i) {
        const std::int32_t q = qualities[i];
        if (q < 4 || q > 7)
            continue;
        if (best < 0 || q <= qualities[static_cast<std::size_t>(best)])
            best = static_cast<int>(i);
    }
    return best;
}

inline int best_up_to_720(const larkspire::downloader::media_download_list& list)
{
    std::vector<std::int32_t> qualities;
    for (std::size_t i = 0; i < list.size(); ++i)
        qualities.push_back(list.item(i).quality());
    return best_up_to_720(qualities);
}

} // namespace e2e
