#pragma once
// The application handle's event bus: `emit(name, payload)` reaches every listener
// registered for that name (the page, through the shell, is one of them).

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace core {

class AppHandle {
public:
    using Handler = std::function<void(const nlohmann::json& payload)>;
    using ListenerId = std::uint64_t;

    AppHandle();
    ~AppHandle();
    AppHandle(const AppHandle&) = delete;
    AppHandle& operator=(const AppHandle&) = delete;

    // Calls every listener of `event` on the calling thread, with every string
    // of the payload masked while typed secrets are known (core/typed_secrets.hpp).
    // Listeners may emit or listen themselves (the list is copied before the calls).
    void emit(const std::string& event, const nlohmann::json& payload) const;
    ListenerId listen(const std::string& event, Handler handler);
    // Receives every emitted event (the shell forwards them to the page this way).
    ListenerId listen_any(std::function<void(const std::string& event, const nlohmann::json& payload)> handler);
    void unlisten(ListenerId id);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace core
