// The update commands against an update server played on loopback, with a key
// pair made for the test and a copy of an executable as the file to replace.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>

#include "core/log.hpp"
#include "support/log_capture.hpp"
#include "support/minisign_key.hpp"
#include "support/mock_http_server.hpp"
#include "support/scoped_updater.hpp"
#include "support/temp_dir.hpp"
#include "test_app.hpp"

namespace {

using test_support::MinisignKey;
using test_support::MockResponse;

// Two different byte strings, the package the server offers and the program it replaces, so
// reading the target file after a command shows which of the two is on disk.
const std::string kPackage = "\x7f" "ELF the bytes of vestrel 0.0.2";
const std::string kOldProgram = "\x7f" "ELF the bytes of vestrel 0.0.1";

// An update server offering `version`, a running program 0.0.1 in a temporary
// folder, and the updater over both, registered as the application's.
class UpdateServer {
public:
    // Members are built in declaration order (server, dir_, target_, registered_, version_), not
    // in this list's order, so the server's URL exists when the updater's endpoint is built and
    // the folder exists before the old program is written. The chmod gives the old program an
    // unusual mode that a successful install has to keep.
    explicit UpdateServer(const MinisignKey& key, std::string version = "0.0.2")
        : target_(dir_.write("vestrel", kOldProgram)),
          registered_(std::make_shared<updater::Updater>(
              context::UpdaterSettings{.endpoints = {server.base_url() + "/latest_app/latest.json"},
                                       .pubkey = key.public_key(),
                                       .windows_install_mode = "passive"},
              context::SemanticVersion{0, 0, 1}, target_)),
          version_(std::move(version)) {
        ::chmod(target_.c_str(), 0751);
    }

    // The manifest names the package at /download/vestrel with `signature`.
    void offer(const std::string& signature, MockResponse download = MockResponse::text(200, kPackage)) {
        // Only a linux-x86_64 entry is offered, with the version given to the constructor and no
        // date or body fields; that is why a check answers those two fields as null.
        const nlohmann::json manifest = {
            {"version", version_},
            {"platforms",
             {{"linux-x86_64", {{"url", server.base_url() + "/download/vestrel"}, {"signature", signature}}}}}};
        // Both routes are registered on each offer; the download defaults to the real package with
        // status 200 and can be swapped for a tampered body, an error status or a held stream.
        server.on("GET", "/latest_app/latest.json", MockResponse::json(200, manifest.dump()));
        server.on("GET", "/download/vestrel", std::move(download));
    }

    std::string program() const { return test_support::read_file(target_); }
    // Only the permission bits 07777 are kept, so file-type bits do not enter the comparison with
    // 0751; if stat fails, the zeroed struct gives 0.
    mode_t mode() const {
        struct stat st {};
        ::stat(target_.c_str(), &st);
        return st.st_mode & 07777;
    }

    // Declared first, so it is built before the updater that points at its URL and destroyed after
    // it; public so tests can read its requests and release held responses.
    test_support::MockHttpServer server;

private:
    test_support::TempDir dir_;
    std::filesystem::path target_;
    test_support::ScopedUpdater registered_;
    std::string version_;
};

// A function-local static: one key pair made on first use and shared by every test; the stranger
// key is made from other bytes, so its signatures differ.
const MinisignKey& our_key() {
    static const MinisignKey key({1, 2, 3, 4, 5, 6, 7, 8});
    return key;
}

// The server offers the running version itself, with a valid signature, so the check answers null
// and the install refuses without touching the file.
TEST(UpdateCommands, TheSameVersionIsNoUpdate) {
    UpdateServer update(our_key(), "0.0.1");
    update.offer(our_key().sign(kPackage, {}));
    commands_test::TestApp app;
    test_support::LogCapture log(core::logger_for("Vestrel"));

    const auto check = app.call("check_for_updates");
    ASSERT_TRUE(check.ok) << check.text;
    EXPECT_EQ(check.text, "null");

    const auto install = app.call("install_update");
    EXPECT_FALSE(install.ok);
    EXPECT_EQ(install.text, "No update available");
    // Each command logs its start line; only these two appear, so no success line was logged.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"info 🔍 Manual update check requested\n",
                                                     "info 📦 Installing update...\n"}));
    EXPECT_EQ(update.program(), kOldProgram);
}

TEST(UpdateCommands, ANewerVersionIsOfferedWithNullsForWhatTheManifestLacks) {
    UpdateServer update(our_key());
    update.offer(our_key().sign(kPackage, {}));
    commands_test::TestApp app;
    const auto check = app.call("check_for_updates");
    ASSERT_TRUE(check.ok) << check.text;
    EXPECT_EQ(check.text, R"({"version":"0.0.2","date":null,"body":null})");
    EXPECT_EQ(update.program(), kOldProgram) << "a check installs nothing";
}

TEST(UpdateCommands, AVerifiedPackageReplacesTheProgramKeepingItsMode) {
    // Both signature forms MinisignKey::sign can make, prehashed or not, must install; each pass
    // builds a fresh server, folder and app so nothing carries over between them.
    for (const bool prehashed : {true, false}) {
        UpdateServer update(our_key());
        update.offer(our_key().sign(kPackage, {.prehashed = prehashed}));
        commands_test::TestApp app;
        test_support::LogCapture log(core::logger_for("Vestrel"));

        const auto install = app.call("install_update");
        ASSERT_TRUE(install.ok) << install.text;
        EXPECT_EQ(install.text, "null");
        EXPECT_EQ(update.program(), kPackage);
        EXPECT_EQ(update.mode(), 0751u);
        EXPECT_EQ(log.lines().back(), "info ✅ Update installed successfully\n");
        // The last request recorded is the package download, asked for as raw bytes through its
        // Accept header.
        const auto download = update.server.requests().back();
        EXPECT_EQ(download.path(), "/download/vestrel");
        EXPECT_EQ(download.header("Accept"), "application/octet-stream");
    }
}

// Each case breaks one step of verification and expects that step's own message after the fixed
// prefix, with the old program still in place.
TEST(UpdateCommands, APackageThatDoesNotVerifyIsNotInstalled) {
    const MinisignKey stranger({9, 9, 9, 9, 9, 9, 9, 9});
    std::string flipped = kPackage;
    // One byte of the served package changes while the signature stays the one made for the
    // unchanged bytes.
    flipped[5] ^= 0x20;
    const std::string good = our_key().sign(kPackage, {});
    struct Case {
        const char* what;
        std::string signature;
        MockResponse download;
        const char* failure;
    };
    // The second and third cases pull two checks apart: another key's signature claiming our key
    // id gets past the id check and fails verification, while our own signature claiming another
    // id is refused as signed with another key.
    const Case cases[] = {
        {"a flipped byte in the package", good, MockResponse::text(200, flipped),
         "The update's signature does not verify with the update public key"},
        {"another key's signature under our key id", stranger.sign(kPackage, {.claimed_id = our_key().id()}),
         MockResponse::text(200, kPackage), "The update's signature does not verify with the update public key"},
        {"a wrong key id", our_key().sign(kPackage, {.claimed_id = stranger.id()}),
         MockResponse::text(200, kPackage), "The update is signed with another key"},
        {"a broken global signature", our_key().sign(kPackage, {.break_global = true}),
         MockResponse::text(200, kPackage), "The update signature's trusted comment does not verify"},
        {"a truncated signature file", good.substr(0, 96), MockResponse::text(200, kPackage),
         "The update signature is not in minisign's form"},
        {"a download answered 404", good, MockResponse::text(404, "not here"),
         "The update server answered HTTP 404"},
    };
    // starts_with rather than equality, since a failure may carry more detail after the named
    // cause.
    for (const auto& c : cases) {
        UpdateServer update(our_key());
        update.offer(c.signature, c.download);
        commands_test::TestApp app;
        const auto install = app.call("install_update");
        EXPECT_FALSE(install.ok) << c.what;
        EXPECT_TRUE(install.text.starts_with(std::string("Failed to install update: ") + c.failure))
            << c.what << ": " << install.text;
        EXPECT_EQ(update.program(), kOldProgram) << c.what;
    }
}

// Binding a server and destroying it at once gives a loopback port that was just released, so the
// manifest fetch finds nothing listening.
TEST(UpdateCommands, AnUnreachableManifestFailsBothCommands) {
    std::uint16_t closed_port = 0;
    {
        test_support::MockHttpServer gone;
        closed_port = gone.port();
    }
    // The target path does not exist; neither command gets as far as the file, and both report the
    // manifest fetch under the check's error prefix, the install included.
    test_support::ScopedUpdater unreachable(std::make_shared<updater::Updater>(
        context::UpdaterSettings{
            .endpoints = {"http://127.0.0.1:" + std::to_string(closed_port) + "/latest_app/latest.json"},
            .pubkey = our_key().public_key(),
            .windows_install_mode = "passive"},
        context::SemanticVersion{0, 0, 1}, "/nonexistent/vestrel"));
    commands_test::TestApp app;
    for (const char* command : {"check_for_updates", "install_update"}) {
        const auto answer = app.call(command);
        EXPECT_FALSE(answer.ok) << command;
        EXPECT_TRUE(answer.text.starts_with("Error checking for updates: ")) << command << ": " << answer.text;
    }
}

// No update server is the normal state of many installations: the page's check
// finds no update rather than a failure; an install still says why it cannot.
TEST(UpdateCommands, WithoutAnUpdateServerTheCheckFindsNoUpdate) {
    // With no endpoints, the check answers null like a server offering nothing, while the install
    // fails earlier, on getting the updater, and names the environment variable.
    test_support::ScopedUpdater unconfigured(std::make_shared<updater::Updater>(
        context::UpdaterSettings{.endpoints = {}, .pubkey = our_key().public_key(), .windows_install_mode = "passive"},
        context::SemanticVersion{0, 0, 1}, "/nonexistent/vestrel"));
    commands_test::TestApp app;
    const auto check = app.call("check_for_updates");
    ASSERT_TRUE(check.ok) << check.text;
    EXPECT_EQ(check.text, "null");
    const auto install = app.call("install_update");
    EXPECT_FALSE(install.ok);
    EXPECT_EQ(install.text, "Failed to get updater: No update endpoint is configured (VESTREL_UPDATE_URL is not set)");
}

// The held chunk keeps the download open until release(), so the first install is still in
// progress while the second is called.
TEST(UpdateCommands, ASecondInstallDuringTheFirstIsRefused) {
    UpdateServer update(our_key());
    MockResponse held_download;
    held_download.chunks = {{.data = kPackage, .pause_before = {}, .held = true}};
    update.offer(our_key().sign(kPackage, {}), held_download);
    commands_test::TestApp app;

    auto first = std::async(std::launch::async, [&] { return app.call("install_update"); });
    // Two requests are the manifest and the download; waiting for both ensures the second call
    // overlaps the first install's download.
    ASSERT_TRUE(update.server.wait_for_requests(2)) << "the first install is downloading";
    const auto second = app.call("install_update");
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(second.text, "Failed to install update: Another update is being installed");
    // Without the release the first call would stay blocked and first.get() would never return.
    update.server.release();

    const auto installed = first.get();
    EXPECT_TRUE(installed.ok) << installed.text;
    EXPECT_EQ(update.program(), kPackage);
}

TEST(UpdateCommands, AnUnwritableFolderIsAClearError) {
    // Root is not stopped by folder permissions, so the refusal cannot happen there.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    UpdateServer update(our_key());
    update.offer(our_key().sign(kPackage, {}));
    test_support::TempDir locked;
    const auto target = locked.write("vestrel", kOldProgram);
    ::chmod(locked.path().c_str(), 0555);
    // A second updater, over the target in the locked folder, registered after the server's; the
    // expected message naming the locked folder shows the install uses this one.
    test_support::ScopedUpdater into_locked(std::make_shared<updater::Updater>(
        context::UpdaterSettings{.endpoints = {update.server.base_url() + "/latest_app/latest.json"},
                                 .pubkey = our_key().public_key(),
                                 .windows_install_mode = "passive"},
        context::SemanticVersion{0, 0, 1}, target));
    commands_test::TestApp app;
    const auto install = app.call("install_update");
    ::chmod(locked.path().c_str(), 0755);
    EXPECT_EQ(install.text, "Failed to install update: Cannot write the new version into " + locked.path().string() +
                                ": Permission denied");
    EXPECT_EQ(test_support::read_file(target), kOldProgram);
}

}  // namespace
