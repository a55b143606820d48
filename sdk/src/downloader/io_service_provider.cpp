#include "downloader/io_service_provider.hpp"

#include <boost/asio/executor_work_guard.hpp>

#include <thread>

namespace larkspire {
namespace downloader {

class io_service_provider::Impl
{
public:
    Impl() : io_(std::make_shared<boost::asio::io_context>())
    {
        thread_ = std::thread([io = io_]() { run(*io); });
    }

    static void run(boost::asio::io_context& io)
    {
        // Never runs out of work, and an exception from one handler must not stop the thread
        // that every other ranged transfer depends on.
        auto work = boost::asio::make_work_guard(io);
        for (;;) {
            try {
                io.run();
                return;
            } catch (...) {
            }
        }
    }

    std::shared_ptr<boost::asio::io_context> io_;
    std::thread thread_;
};

io_service_provider::io_service_provider() : impl_(new Impl) {}

io_service_provider& io_service_provider::instance()
{
    // Leaked on purpose: a destructor at exit would meet a thread that is still running.
    static io_service_provider* provider = new io_service_provider;
    return *provider;
}

std::shared_ptr<boost::asio::io_context> io_service_provider::get_io_service() const
{
    return impl_->io_;
}

bool io_service_provider::running_in_this_thread() const
{
    return impl_->io_->get_executor().running_in_this_thread();
}

} // namespace downloader
} // namespace larkspire
