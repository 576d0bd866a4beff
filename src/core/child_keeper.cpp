#include "core/child_keeper.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <span>

#include "core/keeper_life.hpp"

namespace core::process {
namespace {

// A launch as it is sent to the keeper waiting for it, in one record on the
// child's channel with its descriptors: our working folder, the launch's texts
// (a memory file: the program, the working folder and the terminal when the
// launch has them, the arguments, then the environment, each ended by a NUL)
// and then those of the launch's own descriptors it has, in the order of
// `given_fds`.
struct LaunchRecord {
    std::uint32_t texts_size;
    std::uint32_t argc;
    std::uint32_t envc;
    std::uint8_t given;  // bit i: the i-th of given_fds() follows
    std::uint8_t ending;
    std::uint8_t end_group_at_exit;
    std::uint8_t has_working_dir;
    std::uint8_t has_terminal;
    std::uint8_t runs_on;
    std::int64_t limit_ms;  // -1: none
};

constexpr std::size_t kOwnDescriptors = 2;  // working folder, texts
constexpr std::size_t kGivenKinds = 5;
constexpr std::size_t kMaxDescriptors = kOwnDescriptors + kGivenKinds;

// Asks the host for one more keeper (a byte of its own).
constexpr char kOneMore = '+';

std::array<int, kGivenKinds> given_fds(const Launch& launch) {
    return {launch.stdin_fd, launch.stdout_fd, launch.stderr_fd, launch.report_fd, launch.executable_fd};
}

// One record and descriptors on a socket of records; false when it was not sent.
bool send_record(int socket, const void* record, std::size_t size, std::span<const int> fds) {
    iovec part{const_cast<void*>(record), size};
    alignas(cmsghdr) char control[CMSG_SPACE(kMaxDescriptors * sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (!fds.empty()) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(fds.size() * sizeof(int));
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(fds.size() * sizeof(int));
        std::memcpy(CMSG_DATA(header), fds.data(), fds.size() * sizeof(int));
    }
    ssize_t sent;
    while ((sent = ::sendmsg(socket, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return sent == static_cast<ssize_t>(size);
}

// One record and its descriptors (close-on-exec, at most kMaxDescriptors);
// the record's size, 0 at the end, or -1 with errno.
ssize_t receive_record(int socket, void* record, std::size_t size, int* fds, std::size_t& count,
                       int flags = 0) {
    iovec part{record, size};
    alignas(cmsghdr) char control[CMSG_SPACE(kMaxDescriptors * sizeof(int))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    while ((got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC | flags)) < 0 && errno == EINTR) {
    }
    count = 0;
    if (got < 0) return got;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t n = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < n; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            if (count < kMaxDescriptors)
                fds[count++] = fd;
            else
                ::close(fd);
        }
    }
    return got;
}

// ---- the host and its keepers: async-signal-safe code only ----

// The texts of `record`, mapped at `texts`, as the keeper's launch; false when
// they do not hold what the record says.
bool read_texts(const LaunchRecord& record, const char* texts, char** pointers, KeeperLaunch& launch) {
    std::size_t at = 0;
    const auto next = [&]() -> char* {
        if (at >= record.texts_size) return nullptr;
        const void* end = std::memchr(texts + at, '\0', record.texts_size - at);
        if (!end) return nullptr;
        char* text = const_cast<char*>(texts + at);
        at = static_cast<std::size_t>(static_cast<const char*>(end) - texts) + 1;
        return text;
    };
    launch.program = next();
    if (record.has_working_dir) launch.working_dir = next();
    if (record.has_terminal) launch.terminal_path = next();
    if (!launch.program || (record.has_working_dir && !launch.working_dir) ||
        (record.has_terminal && !launch.terminal_path))
        return false;
    launch.argv = pointers;
    for (std::uint32_t i = 0; i < record.argc; ++i)
        if (!(*pointers++ = next())) return false;
    *pointers++ = nullptr;
    launch.envp = pointers;
    for (std::uint32_t i = 0; i < record.envc; ++i)
        if (!(*pointers++ = next())) return false;
    *pointers = nullptr;
    return at == record.texts_size;
}

// A keeper waiting for its launch on `channel`, then keeping its child; its
// owner gone first, it ends.
[[noreturn]] void await_launch(int channel) {
    LaunchRecord record{};
    int fds[kMaxDescriptors];
    std::size_t count = 0;
    const ssize_t got = receive_record(channel, &record, sizeof record, fds, count);
    const auto refuse = [channel](int error) {
        const StartRecord start{-1, error};
        (void)::send(channel, &start, sizeof start, MSG_NOSIGNAL);
        ::_exit(0);
    };
    if (got <= 0) ::_exit(0);
    if (got != sizeof record || count < kOwnDescriptors) refuse(EINVAL);
    // Relative paths start where the owner's do.
    if (::fchdir(fds[0]) != 0) refuse(errno);
    const std::size_t pointers_size = (std::size_t{record.argc} + record.envc + 2) * sizeof(char*);
    void* texts = ::mmap(nullptr, record.texts_size, PROT_READ, MAP_PRIVATE, fds[1], 0);
    void* pointers =
        ::mmap(nullptr, pointers_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (texts == MAP_FAILED || pointers == MAP_FAILED) refuse(errno);
    KeeperLaunch launch{.ending = static_cast<Ending>(record.ending),
                        .end_group_at_exit = record.end_group_at_exit != 0,
                        .runs_on = record.runs_on != 0,
                        .limit_ms = record.limit_ms};
    if (!read_texts(record, static_cast<const char*>(texts), static_cast<char**>(pointers), launch))
        refuse(EINVAL);
    int* const given[kGivenKinds] = {&launch.stdin_fd, &launch.stdout_fd, &launch.stderr_fd,
                                     &launch.report_fd, &launch.executable_fd};
    std::size_t next_fd = kOwnDescriptors;
    for (std::size_t kind = 0; kind < kGivenKinds; ++kind)
        if ((record.given & (1u << kind)) && next_fd < count) *given[kind] = fds[next_fd++];
    keep(launch, channel);
}

// The host's life: one more keeper, waiting for its launch, each time the
// owner asks; its end of the keeper's channel goes to the owner. The owner
// gone, the host ends (keepers it made keep what they keep).
[[noreturn]] void serve(int socket) {
    settle_as_keeper();
    // Its keepers are reaped by the kernel.
    struct sigaction unwaited {};
    unwaited.sa_handler = SIG_IGN;
    ::sigaction(SIGCHLD, &unwaited, nullptr);
    int* const kept[] = {&socket};
    if (!hold_only(kept, 1)) ::_exit(1);
    while (true) {
        char asked = 0;
        const ssize_t got = ::recv(socket, &asked, sizeof asked, 0);
        if (got == 0) ::_exit(0);
        if (got < 0) {
            if (errno == EINTR) continue;
            ::_exit(1);
        }
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) ::_exit(1);
        const pid_t keeper = ::_Fork();
        if (keeper == 0) {
            ::close(socket);
            ::close(pair[0]);
            await_launch(pair[1]);
        }
        if (keeper > 0) (void)send_record(socket, &asked, sizeof asked, std::span(pair, 1));
        ::close(pair[0]);
        ::close(pair[1]);
        if (keeper < 0) ::_exit(1);
    }
}

// ---- this process's side ----

// The host of this process's keepers, and the keepers it made ready.
class Host {
public:
    static Host& instance() {
        // Left alive at exit: the end of this process is what lets the host go.
        static auto* host = new Host;
        return *host;
    }

    void prepare() {
        std::lock_guard lock(mutex_);
        if (!socket_ && fork_host()) ask_one_more();
    }

    // A keeper waiting for its launch; one more is asked for in its place.
    Result<UniqueFd> take_keeper() {
        std::lock_guard lock(mutex_);
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!socket_ && !fork_host()) return fail(std::strerror(errno));
            if (asked_ == 0 && spares_.empty()) ask_one_more();
            while (spares_.empty() && asked_ > 0 && receive_keeper(0)) {
            }
            while (asked_ > 0 && receive_keeper(MSG_DONTWAIT)) {
            }
            if (!spares_.empty()) {
                UniqueFd keeper = std::move(spares_.front());
                spares_.pop_front();
                ask_one_more();
                return keeper;
            }
            // The host has gone (killed): another one.
            socket_.reset();
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
            asked_ = 0;
        }
        return fail("the keepers' host cannot be started");
    }

private:
    bool fork_host() {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
        UniqueFd ours(pair[0]), theirs(pair[1]);
        // Without the fork handlers of libraries: the host runs none of their code.
        const pid_t pid = ::_Fork();
        if (pid < 0) return false;
        if (pid == 0) serve(theirs.get());
        pid_ = pid;
        socket_ = std::move(ours);
        return true;
    }

    void ask_one_more() {
        if (::send(socket_.get(), &kOneMore, 1, MSG_NOSIGNAL) == 1) ++asked_;
    }

    // False once nothing (more) came.
    bool receive_keeper(int flags) {
        char made = 0;
        int fds[kMaxDescriptors];
        std::size_t count = 0;
        const ssize_t got = receive_record(socket_.get(), &made, sizeof made, fds, count, flags);
        for (std::size_t i = 1; i < count; ++i) ::close(fds[i]);
        if (got <= 0) return false;
        --asked_;
        if (count > 0) spares_.emplace_back(fds[0]);
        return true;
    }

    std::mutex mutex_;
    pid_t pid_ = -1;
    UniqueFd socket_;
    int asked_ = 0;  // keepers asked for and not received yet
    std::deque<UniqueFd> spares_;
};

// The launch's texts in a memory file, as LaunchRecord says.
Result<UniqueFd> write_texts(const Launch& launch, std::uint32_t& size) {
    std::string texts;
    const auto add = [&](const std::string& text) { texts.append(text.c_str(), text.size() + 1); };
    add(launch.program);
    if (launch.working_dir) add(*launch.working_dir);
    if (launch.terminal_path) add(*launch.terminal_path);
    for (const auto& arg : launch.argv) add(arg);
    for (const auto& entry : launch.environment) add(entry);
    UniqueFd file(::memfd_create("vestrel-launch", MFD_CLOEXEC));
    if (!file) return fail(std::strerror(errno));
    std::size_t written = 0;
    while (written < texts.size()) {
        const ssize_t n = ::write(file.get(), texts.data() + written, texts.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(std::strerror(errno));
        written += static_cast<std::size_t>(n);
    }
    size = static_cast<std::uint32_t>(texts.size());
    return file;
}

template <class Record>
ssize_t receive(const UniqueFd& channel, Record& record) {
    ssize_t got;
    while ((got = ::recv(channel.get(), &record, sizeof record, 0)) < 0 && errno == EINTR) {
    }
    return got;
}

}  // namespace

void prepare_keepers() { Host::instance().prepare(); }

Result<Kept> start_kept(const Launch& launch) {
    LaunchRecord record{.texts_size = 0,
                        .argc = static_cast<std::uint32_t>(launch.argv.size()),
                        .envc = static_cast<std::uint32_t>(launch.environment.size()),
                        .given = 0,
                        .ending = static_cast<std::uint8_t>(launch.keeping.ending),
                        .end_group_at_exit = launch.end_group_at_exit,
                        .has_working_dir = launch.working_dir.has_value(),
                        .has_terminal = launch.terminal_path.has_value(),
                        .runs_on = launch.keeping.runs_on.has_value(),
                        .limit_ms = launch.keeping.runs_on && launch.keeping.runs_on->limit
                                        ? launch.keeping.runs_on->limit->count()
                                        : -1};
    const UniqueFd texts = TRY(write_texts(launch, record.texts_size));
    const UniqueFd here(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!here) return fail(std::strerror(errno));
    std::array<int, kMaxDescriptors> fds{here.get(), texts.get()};
    std::size_t count = kOwnDescriptors;
    const auto given = given_fds(launch);
    for (std::size_t kind = 0; kind < given.size(); ++kind) {
        if (given[kind] < 0) continue;
        record.given |= static_cast<std::uint8_t>(1u << kind);
        fds[count++] = given[kind];
    }
    // Only the keeper holds the other end of its channel: its end is the end of the keeper.
    UniqueFd channel = TRY(Host::instance().take_keeper());
    if (!send_record(channel.get(), &record, sizeof record, std::span(fds.data(), count)))
        return fail(std::strerror(errno));
    StartRecord start{};
    const ssize_t got = receive(channel, start);
    if (got != sizeof start) return fail("the process's keeper ended before it started the process");
    if (start.error != 0) return fail(std::strerror(start.error));
    return Kept{start.child, std::move(channel)};
}

void let_run_on(const Kept& kept, RunsOn how) {
    const RunOnRecord record{how.limit ? how.limit->count() : -1};
    (void)::send(kept.channel.get(), &record, sizeof record, MSG_NOSIGNAL | MSG_DONTWAIT);
}

Result<int> take_end(const Kept& kept) {
    EndRecord end{};
    const ssize_t got = receive(kept.channel, end);
    // Lets the keeper go, whatever else holds the channel open.
    ::shutdown(kept.channel.get(), SHUT_RDWR);
    if (got != sizeof end) return fail("the process's keeper ended before the process");
    return end.status;
}

}  // namespace core::process
