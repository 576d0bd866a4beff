#include "core/runtime.hpp"

#include <cstdlib>
#include <mutex>
#include <optional>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

namespace core {

struct Runtime::Impl {
    std::unique_ptr<boost::asio::io_context> io = std::make_unique<boost::asio::io_context>();
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guard;
    std::vector<std::thread> threads;
    std::once_flag stopped;
    std::mutex mutex;  // guards `io` against spawns racing the shutdown
};

Runtime::Runtime(unsigned threads) : impl_(std::make_unique<Impl>()) {
    impl_->guard.emplace(impl_->io->get_executor());
    if (threads == 0) threads = 2;
    for (unsigned i = 0; i < threads; ++i) impl_->threads.emplace_back([io = impl_->io.get()] { io->run(); });
}

Runtime::~Runtime() { shutdown(); }

boost::asio::io_context& Runtime::io() { return *impl_->io; }

void Runtime::spawn(std::function<void()> task) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->io) boost::asio::post(*impl_->io, std::move(task));
}

void Runtime::shutdown() {
    std::call_once(impl_->stopped, [this] {
        impl_->guard.reset();
        impl_->io->stop();
        bool on_pool_thread = false;
        for (auto& t : impl_->threads)
            if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
            else if (t.joinable()) on_pool_thread = true, t.detach();
        // Work that never started is destroyed now, while whatever it holds (a
        // command's answer to the window, say) still has its owner alive; left in
        // the queue it would be destroyed at process exit, after those owners.
        if (!on_pool_thread) {
            std::lock_guard lock(impl_->mutex);
            impl_->io.reset();
        }
    });
}

Runtime& runtime() {
    // Shut down at exit but never destroyed: threads outside the runtime (the
    // child exit watcher) may still hand it work while the process ends, and a
    // shut-down runtime drops that work instead of touching freed memory.
    static Runtime* const instance = [] {
        auto* created = new Runtime;
        std::atexit([] { runtime().shutdown(); });
        return created;
    }();
    return *instance;
}

}  // namespace core
