#include "core/runtime.hpp"

#include <mutex>
#include <optional>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

namespace core {

struct Runtime::Impl {
    boost::asio::io_context io;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guard;
    std::vector<std::thread> threads;
    std::once_flag stopped;
};

Runtime::Runtime(unsigned threads) : impl_(std::make_unique<Impl>()) {
    impl_->guard.emplace(impl_->io.get_executor());
    if (threads == 0) threads = 2;
    for (unsigned i = 0; i < threads; ++i) impl_->threads.emplace_back([this] { impl_->io.run(); });
}

Runtime::~Runtime() { shutdown(); }

boost::asio::io_context& Runtime::io() { return impl_->io; }

void Runtime::spawn(std::function<void()> task) { boost::asio::post(impl_->io, std::move(task)); }

void Runtime::shutdown() {
    std::call_once(impl_->stopped, [this] {
        impl_->guard.reset();
        impl_->io.stop();
        for (auto& t : impl_->threads)
            if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
            else if (t.joinable()) t.detach();
    });
}

Runtime& runtime() {
    static Runtime instance;
    return instance;
}

}  // namespace core
