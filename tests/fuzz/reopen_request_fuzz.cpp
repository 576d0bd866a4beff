// Arbitrary bytes from a peer of the second-start channel, sent at once before
// the peer ends its side. Whatever the bytes: the running listener answers "ok"
// and hands on one request for the line "show" alone, closes the connection
// without an answer on anything else, and ends every exchange at once (a peer
// that said all it will say waits for nobody's limit).
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "core/runtime.hpp"
#include "core/unique_fd.hpp"
#include "fuzz_check.hpp"
#include "startup/reopen_requests.hpp"

namespace {

// One listener for the whole run, in a folder of its own.
struct Channel {
    Channel() {
        char name[] = "/tmp/vestrel-reopen-fuzz-XXXXXX";
        FUZZ_CHECK(::mkdtemp(name) != nullptr);
        folder = name;
        auto opened = startup::ReopenListener::open(folder);
        FUZZ_CHECK(opened.has_value());
        listener = std::move(*opened);
        listener->serve(runtime, [this] { ++requests; });
        address.sun_family = AF_UNIX;
        const auto socket = (folder / startup::kReopenSocketName).string();
        std::memcpy(address.sun_path, socket.c_str(), socket.size());
    }
    ~Channel() {
        listener.reset();
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder;
    sockaddr_un address{};
    core::Runtime runtime{2};
    std::atomic<int> requests{0};
    std::unique_ptr<startup::ReopenListener> listener;
};

std::string answer_to(const Channel& channel, std::string_view bytes) {
    core::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    FUZZ_CHECK(::connect(fd.get(), reinterpret_cast<const sockaddr*>(&channel.address), sizeof(channel.address)) ==
               0);
    // The listener may close before it has taken everything: the rest is refused.
    if (!bytes.empty()) (void)::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd.get(), SHUT_WR);
    std::string answer;
    char buffer[64];
    for (ssize_t got; (got = ::read(fd.get(), buffer, sizeof(buffer))) > 0;) answer.append(buffer, got);
    return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Channel channel;
    const std::string_view bytes = fuzz::as_text(data, size);
    const int before = channel.requests;
    const auto answer = answer_to(channel, bytes);
    const bool request = bytes == "show\n";
    FUZZ_CHECK(answer == (request ? "ok\n" : ""));
    FUZZ_CHECK(channel.requests == before + (request ? 1 : 0));
    return 0;
}
