/*
 * Wraps each download job in an Impl that either waits in a queue until the queue hands it a
 * running transfer, or owns a transfer started at construction. The queue calls set_instance under
 * its mutex when a slot frees, which may already happen inside the constructor. pause, resume and
 * cancel read an atomic copy of that pointer, so they take no lock. Destruction either pulls a
 * still-waiting job out of the queue and gives up its reserved file, or destroys the running
 * transfer, which stops it and waits for it.
 */
#include "downloader/http_downloader.hpp"

#include "downloader/download_trace.hpp"
#include "downloader/http_downloader_multi.hpp"
#include "downloader/http_downloader_queue.hpp"
#include "downloader/http_downloader_simple.hpp"
#include "downloader/output_file.hpp"
#include "text.hpp"

#include <atomic>

namespace larkspire {
namespace downloader {

class http_downloader::Impl : private impl_base
{
public:
    // A queued job; it may already be running when the constructor returns. `utf8_path` names
    // its output file, if it has one.
    Impl(http_downloader_queue& queue, instance_factory create, state_callback state,
         std::string utf8_path = std::string())
        : state_(std::move(state)), path_(std::move(utf8_path))
    {
        download_trace("http_downloader::Impl::Impl");
        // The ready callback captures this, so the queue may call set_instance before add returns;
        // state_ is passed as a copy, since the member keeps its own.
        cancel_ = queue.add(
            std::move(create), [this](http_downloader_instance* i) { set_instance(i); }, state_);
        download_trace("http_downloader::Impl::Impl finish");
    }

    // A job that runs from the start and is never queued.
    Impl(std::unique_ptr<http_downloader_instance> running, state_callback state)
        : state_(std::move(state))
    {
        // Stored before the move, since running.get() is null once ownership has moved into
        // instance_.
        running_.store(running.get(), std::memory_order_release);
        instance_ = std::move(running);
    }

    ~Impl() override
    {
        download_trace("http_downloader::Impl::~Impl");
        // Only a queued job has a queue here; a job built around a running transfer goes straight
        // to destroying it.
        if (http_downloader_queue* queue = cancel_.queue()) {
            std::unique_lock<std::mutex> lock(queue->mutex());
            // instance_ is set only by set_instance under this mutex, so null means the queue
            // never started the job: it still waits, or its factory failed and the queue reported
            // 8.
            if (!instance_) {
                // Removed within the same hold of the mutex, so the job cannot start between
                // the look and the removal.
                download_trace("do onCancelElement");
                cancel_.call_locked();
                lock.unlock();
                // Still waiting, or its transfer could not be made: nothing opened a file
                // reserved for this job, and nothing will.
                if (!path_.empty())
                    release_reservation();
                download_trace("http_downloader::Impl::~Impl finish");
                return;
            }
        }
        // Never with the queue's mutex held: the stopping transfer reports 3 through the queue.
        download_trace("delete instance_");
        // Cleared before the transfer is destroyed, so a later pause, resume or cancel returns
        // true without touching it; the queue's lock was released when its block closed.
        running_.store(nullptr, std::memory_order_release);
        instance_.reset();
        download_trace("http_downloader::Impl::~Impl finish");
    }

    // Called by the queue, under its mutex.
    void set_instance(http_downloader_instance* instance)
    {
        download_trace("http_downloader::Impl::set_instance");
        // Takes ownership of the transfer the queue released; until now instance_ was null.
        instance_.reset(instance);
        running_.store(instance, std::memory_order_release);
    }

    // The instance is deleted only by this object's destructor, on the caller's own thread, so
    // the pointer read here stays valid for the call.
    bool pause()
    {
        http_downloader_instance* i = running_.load(std::memory_order_acquire);
        // Null while the job waits or after the destructor cleared it, and the request is then
        // answered true.
        return i ? i->pause() : true;
    }
    bool resume()
    {
        http_downloader_instance* i = running_.load(std::memory_order_acquire);
        return i ? i->resume() : true;
    }
    bool cancel()
    {
        http_downloader_instance* i = running_.load(std::memory_order_acquire);
        return i ? i->cancel() : true;
    }

private:
    // Runs from the destructor, so any exception from the path conversion or the release is
    // swallowed rather than thrown out of it.
    void release_reservation() noexcept
    {
        try {
            release_output_file(utf8_to_wide(path_));
        } catch (...) {
        }
    }

    std::unique_ptr<http_downloader_instance> instance_;
    std::atomic<http_downloader_instance*> running_{nullptr};
    state_callback state_;
    // Default-constructed for a job built around a running transfer; the destructor tells the two
    // kinds apart by its queue().
    http_downloader_queue::cancel_handle cancel_;
    // UTF-8 path of the reserved output file; empty when there is none.
    std::string path_;
};

namespace {

// The factory holds its own copies, since the queue may call it long after the constructor's
// arguments are gone; the queue passes in its slot-freeing wrapper, not the caller's callback.
http_downloader::instance_factory whole_file_factory(const std::string& url,
                                                     const std::string& cookie,
                                                     const std::string& utf8_path,
                                                     progress_callback progress)
{
    return [url, cookie, utf8_path, progress](http_downloader::state_callback state) {
        return create_http_downloader_simple(url, cookie, utf8_path, std::move(state), progress);
    };
}

http_downloader::instance_factory ranged_factory(const std::string& url, const std::string& cookie,
                                                 const std::string& utf8_path,
                                                 progress_callback progress, std::uint32_t chunk)
{
    return [url, cookie, utf8_path, progress, chunk](http_downloader::state_callback state) {
        return create_http_downloader_multi(url, cookie, utf8_path, std::move(state), progress,
                                            chunk);
    };
}

} // namespace

// The narrow path is converted from the user's locale to UTF-8 twice: once for the transfer to
// open, once for the reservation the destructor may give up.
http_downloader::http_downloader(const std::string& url, const std::string& cookie,
                                 const std::string& path, state_callback state,
                                 progress_callback progress)
    : impl_(std::make_unique<Impl>(
          http_downloader_queue::instance(),
          whole_file_factory(url, cookie, local_to_utf8(path), std::move(progress)),
          std::move(state), local_to_utf8(path)))
{
}

http_downloader::http_downloader(const std::string& url, const std::string& cookie,
                                 const std::wstring& path, state_callback state,
                                 progress_callback progress)
    : impl_(std::make_unique<Impl>(
          http_downloader_queue::instance(),
          whole_file_factory(url, cookie, wide_to_utf8(path), std::move(progress)),
          std::move(state), wide_to_utf8(path)))
{
}

http_downloader::http_downloader(const std::string& url, const std::string& cookie,
                                 const std::string& path, state_callback state,
                                 progress_callback progress, std::uint32_t chunk)
    : impl_(std::make_unique<Impl>(
          http_downloader_queue::instance(),
          ranged_factory(url, cookie, local_to_utf8(path), std::move(progress), chunk),
          std::move(state), local_to_utf8(path)))
{
}

http_downloader::http_downloader(const std::string& url, const std::string& cookie,
                                 const std::wstring& path, state_callback state,
                                 progress_callback progress, std::uint32_t chunk)
    : impl_(std::make_unique<Impl>(
          http_downloader_queue::instance(),
          ranged_factory(url, cookie, wide_to_utf8(path), std::move(progress), chunk),
          std::move(state), wide_to_utf8(path)))
{
}

// Created here and reporting straight to state, not through the queue's wrapper, so it never takes
// or frees a queue slot.
http_downloader::http_downloader(const std::string& url, const std::string& cookie,
                                 std::ostream* stream, state_callback state,
                                 progress_callback progress)
    : impl_(std::make_unique<Impl>(
          create_http_downloader_simple2(url, cookie, stream, state, std::move(progress)), state))
{
}

http_downloader::http_downloader(http_downloader_queue& queue, instance_factory create,
                                 state_callback state, const std::string& utf8_path)
    : impl_(std::make_unique<Impl>(queue, std::move(create), std::move(state), utf8_path))
{
}

// Defined here, where Impl is complete, so the unique_ptr can destroy it.
http_downloader::~http_downloader() = default;

bool http_downloader::pause()
{
    return impl_->pause();
}
bool http_downloader::resume()
{
    return impl_->resume();
}
bool http_downloader::cancel()
{
    return impl_->cancel();
}

} // namespace downloader
} // namespace larkspire
