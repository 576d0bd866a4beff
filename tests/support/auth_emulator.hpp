#pragma once
// The account service's local emulator and the loopback stand-in for the
// maker's token exchange, run by tests/auth_emulator/run.mjs on free loopback
// ports for the life of the object. ctest tests using it hold the resource
// lock "auth_emulator".
//
//   test_support::AuthEmulator emulator;
//   ASSERT_TRUE(emulator.ok()) << emulator.error();
//   for (const auto& [name, value] : emulator.environment()) env.set(name, value);
//   emulator.wipe_accounts();

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include <sys/types.h>

namespace test_support {

class AuthEmulator {
public:
    AuthEmulator();
    // Stops both; the emulator gets 5 s to shut down before it is killed.
    ~AuthEmulator();
    AuthEmulator(const AuthEmulator&) = delete;
    AuthEmulator& operator=(const AuthEmulator&) = delete;

    bool ok() const { return !url_.empty(); }
    const std::string& error() const { return error_; }
    // "http://127.0.0.1:<port>"
    const std::string& url() const { return url_; }
    const std::string& project_id() const { return project_id_; }
    // The token exchange's stand-in, the program's VESTREL_CLOUD_URL.
    const std::string& service_url() const { return service_url_; }
    // VESTREL_* values that point the program at both.
    const std::map<std::string, std::string>& environment() const { return environment_; }

    // Deletes every account; false when the emulator refused.
    bool wipe_accounts() const;
    // The mails it would have sent: [{email, requestType, oobCode, oobLink}].
    nlohmann::json oob_codes() const;
    // POSTs `body` to the emulator's identity API (e.g. "accounts:signUp") and
    // returns the answer, or a null json when it failed.
    nlohmann::json call(const std::string& method, const nlohmann::json& body) const;

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    std::string url_;
    std::string project_id_;
    std::string service_url_;
    std::map<std::string, std::string> environment_;
    std::string error_;
};

}  // namespace test_support
