#pragma once

#include "base.hpp"

#include <cstdint>
#include <functional>

namespace larkspire {
namespace downloader {

// Total body bytes received so far (for a ranged transfer, over all of its ranges); called on the
// transfer's thread after every block written.
using progress_callback = std::function<void(std::uint64_t)>;

// A running transfer. The constructor of a variant starts it; pause, resume and cancel only
// record a request that the transfer's thread carries out. Destroying an instance stops the
// transfer and waits for its thread, so it must never happen on that thread (from a callback).
class http_downloader_instance : private impl_base
{
public:
    ~http_downloader_instance() override = default;

    virtual bool pause() = 0;
    virtual bool resume() = 0;
    virtual bool cancel() = 0;
};

} // namespace downloader
} // namespace larkspire
