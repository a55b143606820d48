#pragma once

// What a transfer and its worker share: where the worker stands, and what the job's caller asked
// for. Both are read and written under the transfer's own mutex.

namespace larkspire {
namespace downloader {
namespace transfer_control {

enum run_state_t
{
    run_opening = 0,
    run_reading = 1,
    run_paused = 2,
};

enum request_t
{
    request_none = 0,
    request_pause = 1,
    request_resume = 2,
    request_cancel = 3,
};

} // namespace transfer_control
} // namespace downloader
} // namespace larkspire
