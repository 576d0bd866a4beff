#pragma once
// The local asset server: serves the embedded front end over plain HTTP on a
// loopback port, resolving requests as the window's page server does. It binds
// 127.0.0.1 only and runs on a thread of its own.

#include <cstdint>
#include <memory>

#include "core/result.hpp"
#include "platform/shell/asset_table.hpp"

namespace platform::shell {

inline constexpr std::uint16_t kAssetServerPort = 5173;

class AssetServer {
public:
    // Port 0 lets the system choose one (tests).
    static core::Result<std::unique_ptr<AssetServer>> start(const AssetTable& table,
                                                            std::uint16_t port = kAssetServerPort);
    ~AssetServer();  // stops and joins
    AssetServer(const AssetServer&) = delete;
    AssetServer& operator=(const AssetServer&) = delete;

    std::uint16_t port() const;

private:
    struct Impl;
    explicit AssetServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::shell
