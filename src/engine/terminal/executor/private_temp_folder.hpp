#pragma once
// A command's own temporary folder (0700 in the system's temporary folder),
// given to it as TMPDIR and removed with everything in it when the last owner
// lets go, whatever the command did to the modes inside and however deep it
// made it: every folder in it gets u+rwx back first, by descriptor and without
// following links, and a few descriptors are open at a time.
//
//   auto temp = TRY(PrivateTempFolder::make());
//   env.push_back("TMPDIR=" + temp->path().string());

#include <filesystem>
#include <memory>

#include "core/result.hpp"

namespace engine::terminal::executor {

class PrivateTempFolder {
public:
    static core::Result<std::shared_ptr<PrivateTempFolder>> make();
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    explicit PrivateTempFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

}  // namespace engine::terminal::executor
