#pragma once

#include <boost/asio/io_context.hpp>

#include <memory>

namespace larkspire {
namespace downloader {

// Owner of the one I/O thread that every ranged transfer runs on. Created on first use and
// never destroyed: its thread runs until the process ends.
class io_service_provider
{
public:
    static io_service_provider& instance();

    std::shared_ptr<boost::asio::io_context> get_io_service() const;
    // True on the shared I/O thread itself.
    bool running_in_this_thread() const;

    io_service_provider(const io_service_provider&) = delete;
    io_service_provider& operator=(const io_service_provider&) = delete;

    class Impl;

private:
    io_service_provider();
    ~io_service_provider() = delete;

    Impl* impl_;
};

} // namespace downloader
} // namespace larkspire
