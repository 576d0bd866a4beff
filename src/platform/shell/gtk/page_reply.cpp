/*
 * Holds one script message reply and its JavaScript context, with a reference taken on each. The
 * first send hands both to the UI thread, where the string is returned to the page and both
 * references are dropped.
 */
#include "platform/shell/gtk/page_reply.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "platform/shell/gtk/ui_queue.hpp"
#include "platform/shell/page_bridge.hpp"

namespace platform::shell {

PendingReply::PendingReply(WebKitScriptMessageReply* reply, JSCContext* js)
    : reply_(webkit_script_message_reply_ref(reply)), js_(JSC_CONTEXT(g_object_ref(js))) {}

// A reply still held at destruction answers the page with an error envelope, so the page's promise
// still settles.
PendingReply::~PendingReply() {
    if (reply_ != nullptr) send(reply_envelope(core::fail("The command ended without an answer")));
}

void PendingReply::send(std::string envelope) {
    // Both pointers are taken out before the check, so a second send, or the destructor after a
    // send, does nothing.
    WebKitScriptMessageReply* reply = std::exchange(reply_, nullptr);
    JSCContext* js = std::exchange(js_, nullptr);
    if (reply == nullptr) return;
    queue_on_ui([reply, js, envelope = std::move(envelope)] {
        JSCValue* value = jsc_value_new_string(js, envelope.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
        webkit_script_message_reply_unref(reply);
        g_object_unref(js);
    });
}

}  // namespace platform::shell
