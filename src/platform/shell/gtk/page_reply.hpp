#pragma once
// The answer to one message of the page's script message handler. The page's
// promise must always settle, so an answer dropped unsent goes out as an error.
// `send` may be called from any thread; the reply itself happens on the UI thread.

#include <string>

#include <webkit2/webkit2.h>

namespace platform::shell {

class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* js);
    ~PendingReply();
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    // Sends the JSON text the page's bridge expects; only the first call counts.
    void send(std::string envelope);

private:
    WebKitScriptMessageReply* reply_;
    JSCContext* js_;
};

}  // namespace platform::shell
