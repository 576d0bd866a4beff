#include "startup/reopen_requests.hpp"

#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>  // before the coroutine headers of Boost 1.74

#include "core/timed_connection.hpp"
#include "core/unique_fd.hpp"
#include "startup/module_log.hpp"

namespace startup {
namespace {

namespace asio = boost::asio;
using local = asio::local::stream_protocol;
using Strand = asio::strand<asio::io_context::executor_type>;
using ErrorCode = boost::system::error_code;

constexpr std::string_view kRequest = "show\n";
constexpr std::string_view kAnswer = "ok\n";
// How long `stop` waits for the runtime to close the socket.
constexpr auto kStopLimit = std::chrono::seconds(5);

core::Result<std::filesystem::path> socket_path(const std::filesystem::path& folder) {
    auto path = folder / kReopenSocketName;
    if (path.native().size() >= sizeof(sockaddr_un::sun_path))
        return core::fail(fmt::format("the socket path {} is too long", path.string()));
    return path;
}

std::string system_error(std::string_view what) { return fmt::format("{}: {}", what, std::strerror(errno)); }

// Whether the peer on `fd` runs as this process's user, as the kernel saw it connect.
bool peer_is_same_user(int fd) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

using Peer = core::TimedConnection<local::socket>;

}  // namespace

// The listening socket waits in `pending` until `serve`; from then on the
// acceptor and the connections are touched on the strand only.
struct ReopenListener::Impl {
    std::filesystem::path path;
    core::UniqueFd pending;
    std::optional<Strand> strand;
    std::optional<local::acceptor> acceptor;
    std::chrono::milliseconds peer_limit = kReopenPeerLimit;
    std::set<std::shared_ptr<Peer>> connections;
    bool stopped = false;

    std::mutex target_mutex;
    std::function<void()> target;  // emptied by stop

    void deliver() {
        std::lock_guard guard(target_mutex);
        if (target) target();
    }
};

namespace {

using Impl = ReopenListener::Impl;

asio::awaitable<void> answer(std::shared_ptr<Impl> impl, std::shared_ptr<Peer> peer) {
    ErrorCode error;
    if (impl->stopped) co_return;
    if (!peer_is_same_user(peer->socket.native_handle())) {
        log()->warn("Refused a request to show the window from another user");
        co_return;
    }
    impl->connections.insert(peer);
    peer->close_after(impl->peer_limit);
    std::string line;
    co_await asio::async_read_until(peer->socket, asio::dynamic_buffer(line, 64), '\n',
                                    asio::redirect_error(asio::use_awaitable, error));
    if (!error && !impl->stopped && line == kRequest) {
        impl->deliver();
        co_await asio::async_write(peer->socket, asio::buffer(kAnswer),
                                   asio::redirect_error(asio::use_awaitable, error));
    }
    peer->deadline.cancel();
    impl->connections.erase(peer);
    peer->socket.close(error);
}

asio::awaitable<void> accept_loop(std::shared_ptr<Impl> impl) {
    while (impl->acceptor->is_open()) {
        ErrorCode error;
        local::socket socket = co_await impl->acceptor->async_accept(asio::redirect_error(asio::use_awaitable, error));
        if (error) {
            if (error == asio::error::operation_aborted || !impl->acceptor->is_open()) break;
            continue;
        }
        auto peer = std::make_shared<Peer>(std::move(socket), *impl->strand);
        asio::co_spawn(*impl->strand, answer(impl, std::move(peer)), asio::detached);
    }
}

}  // namespace

ReopenListener::ReopenListener(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

core::Result<std::unique_ptr<ReopenListener>> ReopenListener::open(const std::filesystem::path& folder) {
    auto impl = std::make_shared<Impl>();
    impl->path = TRY(socket_path(folder));
    impl->pending = core::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!impl->pending) return core::fail(system_error("socket"));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, impl->path.c_str(), impl->path.native().size());
    // Left by a copy that died; the lock this copy holds says none runs.
    ::unlink(impl->path.c_str());
    if (::bind(impl->pending.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return core::fail(system_error("bind " + impl->path.string()));
    // Connecting takes write permission on the socket: the user's alone.
    if (::chmod(impl->path.c_str(), 0600) != 0 || ::listen(impl->pending.get(), 16) != 0) {
        auto failure = system_error("listen on " + impl->path.string());
        ::unlink(impl->path.c_str());
        return core::fail(std::move(failure));
    }
    return std::unique_ptr<ReopenListener>(new ReopenListener(std::move(impl)));
}

ReopenListener::~ReopenListener() { stop(); }

void ReopenListener::serve(core::Runtime& runtime, std::function<void()> on_request,
                           std::chrono::milliseconds peer_limit) {
    impl_->peer_limit = peer_limit;
    {
        std::lock_guard guard(impl_->target_mutex);
        impl_->target = std::move(on_request);
    }
    impl_->strand.emplace(asio::make_strand(runtime.io()));
    impl_->acceptor.emplace(*impl_->strand);
    ErrorCode error;
    impl_->acceptor->assign(local(), impl_->pending.get(), error);
    if (error) {
        log()->warn("A second start cannot show this window: {}", error.message());
        return;
    }
    (void)impl_->pending.release();
    // Nothing else runs on the strand yet.
    asio::co_spawn(*impl_->strand, accept_loop(impl_), asio::detached);
}

void ReopenListener::stop() {
    {
        std::lock_guard guard(impl_->target_mutex);
        impl_->target = nullptr;
    }
    if (impl_->path.empty()) return;
    ::unlink(impl_->path.c_str());
    impl_->path.clear();
    impl_->pending.reset();
    if (!impl_->acceptor) return;
    // Shared with the closing work, which may outlive this call when the runtime is slow.
    auto closed = std::make_shared<std::promise<void>>();
    auto done = closed->get_future();
    asio::dispatch(*impl_->strand, [impl = impl_, closed] {
        impl->stopped = true;
        ErrorCode ignored;
        impl->acceptor->close(ignored);
        for (const auto& peer : impl->connections) peer->socket.close(ignored);
        closed->set_value();
    });
    done.wait_for(kStopLimit);
}

core::Result<void> ask_to_reopen(const std::filesystem::path& folder, std::chrono::milliseconds limit) {
    const auto path = TRY(socket_path(folder));
    auto outcome = std::make_shared<core::Result<void>>(core::fail("no answer from the running copy"));
    asio::io_context io;
    // Everything the exchange touches lives in its coroutine, which the
    // io_context destroys with it when the limit cuts the exchange short.
    asio::co_spawn(
        io,
        [path, outcome]() -> asio::awaitable<void> {
            local::socket socket(co_await asio::this_coro::executor);
            ErrorCode error;
            co_await socket.async_connect(local::endpoint(path.string()),
                                          asio::redirect_error(asio::use_awaitable, error));
            if (!error)
                co_await asio::async_write(socket, asio::buffer(kRequest),
                                           asio::redirect_error(asio::use_awaitable, error));
            std::string answer;
            if (!error)
                co_await asio::async_read_until(socket, asio::dynamic_buffer(answer, 64), '\n',
                                                asio::redirect_error(asio::use_awaitable, error));
            if (error)
                *outcome = core::fail(error.message());
            else if (answer != kAnswer)
                *outcome = core::fail("unexpected answer from the running copy");
            else
                outcome->emplace();
        },
        asio::detached);
    io.run_for(limit);
    return *outcome;
}

}  // namespace startup
