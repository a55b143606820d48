#pragma once

#include "downloader/http_downloader.hpp"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace larkspire {
namespace downloader {

// Runs at most three transfers at a time and starts waiting jobs in the order they were added.
// Lock order: a transfer's own mutex, then this queue's mutex; nothing takes a transfer's mutex
// while holding the queue's.
class http_downloader_queue
{
public:
    // Takes ownership of the started instance.
    using ready_function = std::function<void(http_downloader_instance*)>;

    // Removes one waiting element. Empty for a job that was never queued.
    class cancel_handle
    {
    public:
        cancel_handle() = default;
        cancel_handle(http_downloader_queue* queue, std::uint32_t id) : queue_(queue), id_(id) {}
        explicit operator bool() const { return queue_ != nullptr; }
        // OnCancelElement of this id.
        void operator()() const;
        // The same for a caller that already holds the queue's mutex.
        void call_locked() const;
        http_downloader_queue* queue() const { return queue_; }
        std::uint32_t id() const { return id_; }

    private:
        http_downloader_queue* queue_ = nullptr;
        std::uint32_t id_ = 0;
    };

    // The process-wide queue, created on first use and never destroyed.
    static http_downloader_queue& instance();

    // A private queue (tests); it must outlive every job added to it.
    http_downloader_queue() = default;
    http_downloader_queue(const http_downloader_queue&) = delete;
    http_downloader_queue& operator=(const http_downloader_queue&) = delete;

    // Appends a job and starts it when a slot is free. A job whose transfer cannot be created
    // (its address does not parse) is dropped without taking a slot and hears 8 through `state`
    // once the mutex is released.
    cancel_handle add(http_downloader::instance_factory create, ready_function ready,
                      http_downloader::state_callback state);

    // No waiting job is started any more; running ones go on.
    void shutdown();

    // While held, no waiting job starts, even when a running one ends and frees its slot: the
    // caller can drop several jobs, waiting and running, without the end of one starting
    // another of them. Holds nest; the last release starts what the free slots allow.
    void hold();
    void release();

    void OnCancelElement(std::uint32_t id);

    std::mutex& mutex() { return mutex_; }

    // For tests.
    std::uint32_t active_downloaders() const;
    std::size_t waiting() const;

private:
    struct element
    {
        std::uint32_t id = 0;
        http_downloader::instance_factory create;
        ready_function ready;
        http_downloader::state_callback notify;
        // The job's own callback, for a transfer that cannot be created.
        http_downloader::state_callback state;
    };
    using failed_list = std::vector<http_downloader::state_callback>;

    void CheckQueue(failed_list& failed);
    void DoDownloadStateNotify(const http_downloader::state_callback& state,
                               const std::shared_ptr<std::atomic<bool>>& ended,
                               http_downloader::download_state_t s);
    void OnFinishDownload(failed_list& failed);
    void cancel_element_locked(std::uint32_t id);
    static void report_failed(const failed_list& failed);

    std::deque<element> elements_;
    std::uint32_t activeDownloaders_ = 0;
    std::uint32_t id_counter_ = 0;
    std::uint32_t holds_ = 0;
    mutable std::mutex mutex_;
    bool stopped_ = false;
};

// Stops the process-wide queue from starting waiting jobs (at shut-down).
void shutdown_download_queue();

} // namespace downloader
} // namespace larkspire
