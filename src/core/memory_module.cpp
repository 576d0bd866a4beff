#include "core/memory_module.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/unique_fd.hpp"

namespace core {

namespace {

Result<void> write_all(int fd, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return fail(fmt::format("writing the module: {}", std::strerror(errno)));
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

std::string descriptor_path(int fd) { return fmt::format("/proc/self/fd/{}", fd); }

bool names_a_loaded_module(const std::string& path) {
    void* loaded = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (loaded == nullptr) return false;
    ::dlclose(loaded);  // the look took a reference
    return true;
}

}  // namespace

Result<void*> load_module_from_memory(std::span<const std::byte> image, const char* name) {
    UniqueFd file(::memfd_create(name, MFD_CLOEXEC));
    if (!file) return fail(fmt::format("memfd_create: {}", std::strerror(errno)));
    TRY_VOID(write_all(file.get(), image));
    // The loader knows a module by the path it was opened by and answers a later
    // open of that path with the same module: a number whose earlier descriptor
    // (since closed) loaded another module is exchanged for a fresh one.
    std::vector<UniqueFd> taken;
    while (names_a_loaded_module(descriptor_path(file.get()))) {
        UniqueFd fresh(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
        if (!fresh) return fail(fmt::format("fcntl: {}", std::strerror(errno)));
        taken.push_back(std::exchange(file, std::move(fresh)));
    }
    // The loader maps the file; the mapping keeps it alive once the descriptors
    // are closed.
    void* handle = ::dlopen(descriptor_path(file.get()).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        return fail(error != nullptr ? error : "the dynamic loader refused the module");
    }
    return handle;
}

}  // namespace core
