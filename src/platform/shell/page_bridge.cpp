/*
 * Carries a page message through its checks to an answer. handle parses it and refuses a foreign
 * page or a missing key. It checks the name against the window's capability list, then runs
 * "plugin:" names itself and hands the rest to deliver_. The only shared state is the current
 * browser sign-in, guarded by sign_in_mutex_; starting a new one ends the last.
 */
#include "platform/shell/page_bridge.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/runtime.hpp"
#include "platform/shell/autostart.hpp"
#include "platform/shell/opener.hpp"

namespace platform::shell {

std::string reply_envelope(const core::Result<nlohmann::ordered_json>& answer) {
    using nlohmann::ordered_json;
    ordered_json envelope = answer ? ordered_json{{"ok", true}, {"value", *answer}}
                                   : ordered_json{{"ok", false}, {"error", answer.error()}};
    // Invalid UTF-8 in a command's text must not cost the page its answer.
    return envelope.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// An empty opener falls back to open_with_default_handler; any other opener replaces it for
// "plugin:shell|open".
PageBridge::PageBridge(const AppDescription& app, std::shared_ptr<core::AppHandle> handle, Deliver deliver,
                       Opener opener)
    : app_(app),
      handle_(std::move(handle)),
      deliver_(std::move(deliver)),
      opener_(opener ? std::move(opener) : Opener(open_with_default_handler)) {}

void PageBridge::handle(std::string_view message, const PageCaller& caller, CommandReply reply) const {
    const auto parsed = core::json_parse::parse_checked(message);
    if (!parsed || !parsed->value.is_object() || !parsed->value.contains("cmd") || !parsed->value["cmd"].is_string()) {
        reply(core::fail("Malformed command message"));
        return;
    }
    const std::string name = parsed->value["cmd"].get<std::string>();
    // Without "args" the command gets an empty object with nothing recorded as repeated, so a
    // handler never sees a missing payload.
    const auto args = parsed->value.contains("args") ? parsed->member("args")
                                                     : core::json_parse::CheckedJson{nlohmann::json::object(), {}};

    // Another page in the window (a link followed elsewhere), or a frame of
    // another origin inside the page, gets nothing at all.
    const bool keyed = caller.page_key.empty() || (parsed->value.contains("key") && parsed->value["key"].is_string() &&
                                                    parsed->value["key"].get<std::string>() == caller.page_key);
    // A foreign page and a wrong or missing key get the same refusal text; when page_key is empty
    // no key is asked for.
    if (!caller.own_page || !keyed) {
        reply(core::fail(fmt::format("Command {} not allowed by ACL", name)));
        return;
    }
    // The capability check runs for every name, plugin or not, with the caller's window label and
    // own_page.
    if (auto allowed = app_.capabilities.check(name, caller.window_label, caller.own_page); !allowed) {
        reply(core::fail(allowed.error()));
        return;
    }
    // "plugin:" names never reach deliver_; the shell runs them on the plain JSON of the
    // arguments, without the record of repeated keys.
    if (name.starts_with("plugin:")) {
        run_shell_command(name, args.value, std::move(reply));
        return;
    }
    deliver_(name, args, std::move(reply));
}

// Only exact names match; a name no branch matches gets the same "not found" text Shell gives when
// it has no command handler.
void PageBridge::run_shell_command(const std::string& id, const nlohmann::json& args, CommandReply reply) const {
    if (id == "plugin:app|name") return reply(nlohmann::ordered_json(app_.product_name));
    if (id == "plugin:app|version") return reply(nlohmann::ordered_json(app_.version));
    if (id == "plugin:app|identifier") return reply(nlohmann::ordered_json(app_.identifier));
    if (id == "plugin:event|emit") {
        if (!args.is_object() || !args.contains("event") || !args["event"].is_string()) {
            return reply(core::fail("invalid args `event` for command `emit`"));
        }
        // A missing "payload" is emitted as JSON null, and emit is answered with null too.
        handle_->emit(args["event"].get<std::string>(), args.value("payload", nlohmann::json()));
        return reply(nlohmann::ordered_json());
    }
    if (id == "plugin:shell|open") {
        if (!args.is_object() || !args.contains("path") || !args["path"].is_string()) {
            return reply(core::fail("invalid args `path` for command `open`"));
        }
        const std::string uri = args["path"].get<std::string>();
        // The link check also runs here, so an injected opener still sees only web, mail and
        // telephone links.
        if (!is_openable_link(uri)) return reply(core::fail(fmt::format("Not allowed to open {}", uri)));
        auto opened = opener_(uri);
        if (!opened) return reply(core::fail(opened.error()));
        return reply(nlohmann::ordered_json());
    }
    if (id.starts_with("plugin:autostart|")) return reply(run_autostart(id));
    if (id == "plugin:oauth|start") return reply(start_sign_in(args));
    if (id == "plugin:oauth|cancel") {
        end_sign_in();
        return reply(nlohmann::ordered_json());
    }
    reply(core::fail(fmt::format("Command {} not found", id)));
}

// Resetting destroys the sign-in, whose destructor joins its closing thread, so this returns only
// after the listener has been told to stop.
void PageBridge::end_sign_in() const {
    std::lock_guard lock(sign_in_mutex_);
    sign_in_.reset();
}

// A failure to find or change the entry becomes the error reply; is_enabled answers a bool, while
// enable and disable answer null.
core::Result<nlohmann::ordered_json> PageBridge::run_autostart(const std::string& id) const {
    const auto autostart = TRY(Autostart::for_this_program(app_.identifier, app_.product_name));
    if (id == "plugin:autostart|is_enabled") return nlohmann::ordered_json(autostart.is_enabled());
    if (id == "plugin:autostart|enable") TRY_VOID(autostart.enable());
    else if (id == "plugin:autostart|disable") TRY_VOID(autostart.disable());
    else return core::fail(fmt::format("Command {} not found", id));
    return nlohmann::ordered_json();
}

core::Result<nlohmann::ordered_json> PageBridge::start_sign_in(const nlohmann::json& args) const {
    const nlohmann::json* config = args.is_object() && args.contains("config") ? &args["config"] : nullptr;
    if (config == nullptr || !config->is_object() || !config->contains("state") || !(*config)["state"].is_string() ||
        (*config)["state"].get<std::string>().empty())
        return core::fail("invalid args `config` for command `start`: a sign-in needs its state");
    const std::string page =
        config->contains("response") && (*config)["response"].is_string() ? (*config)["response"].get<std::string>() : "";
    std::lock_guard lock(sign_in_mutex_);
    // The previous sign-in is ended, and its port closed, before the new one opens, all under the
    // lock; if the start fails, no sign-in remains.
    sign_in_.reset();
    sign_in_ = TRY(PageSignIn::start(core::runtime(), {.state = (*config)["state"].get<std::string>(),
                                                       .page = page,
                                                       .on_redirect = [handle = handle_](const std::string& address) {
                                                           handle->emit("oauth://url", nlohmann::json(address));
                                                       }}));
    return nlohmann::ordered_json(sign_in_->port());
}

}  // namespace platform::shell
