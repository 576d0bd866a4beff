// Arbitrary text as a message a page in the window posts to the native side
// (any page, not only the application's own). Whatever the text: the message is
// answered exactly once, the answer's envelope can always be sent back, another
// page reaches neither the program's commands nor the desktop, and only web,
// mail and telephone links are handed to the desktop.
#include <algorithm>
#include <array>
#include <cctype>

#include <nlohmann/json.hpp>

#include "fuzz_check.hpp"
#include "platform/shell/app_description.hpp"
#include "platform/shell/page_bridge.hpp"

namespace shell = platform::shell;

namespace {

struct Reached {
    int commands = 0;
    int links = 0;
};
Reached reached;

bool has_web_mail_or_phone_scheme(std::string_view uri) {
    constexpr std::array<std::string_view, 4> schemes{"http://", "https://", "mailto:", "tel:"};
    std::string start(uri.substr(0, 8));
    std::ranges::transform(start, start.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::ranges::any_of(schemes, [&](std::string_view scheme) { return start.starts_with(scheme); });
}

const shell::PageBridge& bridge() {
    static const shell::AppDescription app{
        .product_name = "Vestrel",
        .version = "0.1.0",
        .identifier = "com.vestrel.fuzz",
        .capabilities = shell::CapabilityList::main_window(),
    };
    static const auto handle = std::make_shared<core::AppHandle>();
    // The program's commands answer with their arguments; links are only counted.
    static const shell::PageBridge bridge(
        app, handle,
        [](const std::string&, const core::json_parse::CheckedJson& args, shell::CommandReply reply) {
            ++reached.commands;
            reply(nlohmann::json(args.value));
        },
        [](const std::string& uri) -> core::Result<void> {
            ++reached.links;
            FUZZ_CHECK(has_web_mail_or_phone_scheme(uri));
            return {};
        });
    return bridge;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the caller: the own page or another one, and the window.
    const shell::PageCaller caller{(data[0] & 2) ? "main" : "other", (data[0] & 1) != 0};
    reached = {};
    int answers = 0;
    bridge().handle(fuzz::as_text(data + 1, size - 1), caller, [&](core::Result<nlohmann::json>&& answer) {
        ++answers;
        FUZZ_CHECK(!shell::reply_envelope(answer).empty());
    });
    FUZZ_CHECK(answers == 1);
    FUZZ_CHECK(caller.own_page || (reached.commands == 0 && reached.links == 0));
    return 0;
}
