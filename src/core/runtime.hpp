#pragma once
// The process's asynchronous runtime: one io_context run by a thread pool. It
// carries asynchronous commands, runs, bots, the bridge, the scheduler and timers;
// blocking work (SQLite, libcurl) is posted onto it as well.

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace core {

class Runtime {
public:
    explicit Runtime(unsigned threads = std::thread::hardware_concurrency());
    ~Runtime();  // stops and joins
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Valid until `shutdown`; I/O objects bound to it must be gone by then.
    boost::asio::io_context& io();
    // Runs `task` on a pool thread; after `shutdown` the task is dropped.
    void spawn(std::function<void()> task);
    // Stops accepting work, lets running handlers finish, joins the threads and
    // destroys the work that never started.
    void shutdown();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The process-wide runtime, created on first use and shut down at exit.
Runtime& runtime();

}  // namespace core
