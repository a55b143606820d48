/*
 * Runs download jobs from one waiting list, starting them in order while fewer than three run and
 * the queue is neither stopped nor held. Each job's transfer reports through a wrapper that frees
 * its slot on the first terminal state and refills from the list before the caller hears of it.
 * Jobs whose factory throws or returns nothing are dropped and reported 8 once the mutex is
 * released.
 */
#include "downloader/http_downloader_queue.hpp"

#include "downloader/download_trace.hpp"

#include <cassert>

namespace larkspire {
namespace downloader {

// Takes the queue's mutex itself; call_locked is for a caller that already holds it.
void http_downloader_queue::cancel_handle::operator()() const
{
    if (queue_)
        queue_->OnCancelElement(id_);
}

void http_downloader_queue::cancel_handle::call_locked() const
{
    if (!queue_)
        return;
    download_trace("http_downloader_queue::OnCancelElement");
    queue_->cancel_element_locked(id_);
}

http_downloader_queue& http_downloader_queue::instance()
{
    // Never destroyed: transfer threads may still report while the process exits.
    static http_downloader_queue* queue = new http_downloader_queue;
    return *queue;
}

http_downloader_queue::cancel_handle
http_downloader_queue::add(http_downloader::instance_factory create, ready_function ready,
                           http_downloader::state_callback state)
{
    download_trace("http_downloader_queue::add");
    failed_list failed;
    cancel_handle handle;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        download_trace("http_downloader_queue::add: enter");
        element e;
        // Ids start at 1 and only grow, so the id in a handle names one element.
        e.id = ++id_counter_;
        e.create = std::move(create);
        e.ready = std::move(ready);
        // Only the first end of a job frees its slot, whatever its transfer reports.
        auto ended = std::make_shared<std::atomic<bool>>(false);
        e.notify = [this, state, ended](http_downloader::download_state_t s) {
            DoDownloadStateNotify(state, ended, s);
        };
        // The wrapper above already copied state, so moving it into the element leaves the
        // wrapper's copy intact.
        e.state = std::move(state);
        elements_.push_back(std::move(e));
        // Read before CheckQueue, which may move the new element out of the list and start it.
        handle = cancel_handle(this, elements_.back().id);
        // With a slot free this runs the factory and ready under the mutex, so the job may be
        // running before add returns.
        CheckQueue(failed);
        download_trace("http_downloader_queue::add finish");
    }
    report_failed(failed);
    return handle;
}

void http_downloader_queue::CheckQueue(failed_list& failed)
{
    download_trace("http_downloader_queue::CheckQueue");
    // At most three at once: with 2 active one more starts, making 3, and the loop stops.
    while (activeDownloaders_ <= 2 && !elements_.empty() && !stopped_ && holds_ == 0) {
        download_trace("http_downloader_queue::CheckQueue: create instance");
        element e = std::move(elements_.front());
        elements_.pop_front();
        std::unique_ptr<http_downloader_instance> created;
        try {
            // The factory gets the slot-freeing wrapper, not the caller's callback.
            created = e.create(e.notify);
        } catch (...) {
            // Its address does not parse: the job never runs and takes no slot; the next
            // waiting job gets the chance instead.
        }
        if (!created) {
            // The caller's own callback, so no slot is released for a job that never took one.
            failed.push_back(e.state);
            continue;
        }
        // Ownership passes to the ready function, which runs under this mutex.
        e.ready(created.release());
        ++activeDownloaders_;
        download_trace("http_downloader_queue::CheckQueue: activeDownloaders_: ",
                       activeDownloaders_);
    }
    download_trace("http_downloader_queue::CheckQueue finish");
}

void http_downloader_queue::DoDownloadStateNotify(const http_downloader::state_callback& state,
                                                  const std::shared_ptr<std::atomic<bool>>& ended,
                                                  http_downloader::download_state_t s)
{
    download_trace("http_downloader_queue::DoDownloadStateNotify: ", static_cast<unsigned>(s));
    const bool terminal = s == http_downloader::cancelled || s == http_downloader::finished ||
                          s == http_downloader::failed;
    // Only the first terminal report frees the slot: a transfer that reports 8 and then 3 frees
    // one slot, not two.
    if (terminal && !ended->exchange(true)) {
        failed_list failed;
        // The slot is freed and refilled before the receiver sees the state.
        OnFinishDownload(failed);
        report_failed(failed);
    }
    if (state)
        state(s);
    download_trace("http_downloader_queue::DoDownloadStateNotify finish");
}

void http_downloader_queue::OnFinishDownload(failed_list& failed)
{
    download_trace("http_downloader_queue::OnFinishDownload");
    std::lock_guard<std::mutex> lock(mutex_);
    download_trace("http_downloader_queue::OnFinishDownload: enter");
    assert(activeDownloaders_ > 0);
    // With the assert compiled out, the check keeps an extra finish from taking the count below
    // zero.
    if (activeDownloaders_ > 0)
        --activeDownloaders_;
    download_trace("http_downloader_queue::CheckQueue: activeDownloaders_: ", activeDownloaders_);
    CheckQueue(failed);
    download_trace("http_downloader_queue::OnFinishDownload finish");
}

void http_downloader_queue::OnCancelElement(std::uint32_t id)
{
    download_trace("http_downloader_queue::OnCancelElement");
    std::lock_guard<std::mutex> lock(mutex_);
    cancel_element_locked(id);
}

void http_downloader_queue::cancel_element_locked(std::uint32_t id)
{
    download_trace("http_downloader_queue::OnCancelElement: enter");
    for (auto it = elements_.begin(); it != elements_.end(); ++it) {
        if (it->id == id) {
            download_trace("http_downloader_queue::OnCancelElement: found: ", id);
            // A job that is no longer waiting, started or dropped, has no element, and nothing
            // happens.
            elements_.erase(it);
            return;
        }
    }
    download_trace("http_downloader_queue::OnCancelElement finish");
}

void http_downloader_queue::shutdown()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Only stops new starts; running jobs go on and waiting ones stay listed.
    stopped_ = true;
}

void http_downloader_queue::hold()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Holds nest: jobs start again only when every hold has been released.
    ++holds_;
}

void http_downloader_queue::release()
{
    failed_list failed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        assert(holds_ > 0);
        if (holds_ > 0)
            --holds_;
        // Several slots may have freed meanwhile.
        CheckQueue(failed);
    }
    report_failed(failed);
}

void http_downloader_queue::report_failed(const failed_list& failed)
{
    for (const auto& state : failed) {
        if (!state)
            continue;
        try {
            state(http_downloader::failed);
        } catch (...) {
            // A receiver's exception must not escape into a transfer thread.
        }
    }
}

std::uint32_t http_downloader_queue::active_downloaders() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return activeDownloaders_;
}

std::size_t http_downloader_queue::waiting() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return elements_.size();
}

void shutdown_download_queue()
{
    http_downloader_queue::instance().shutdown();
}

} // namespace downloader
} // namespace larkspire
