#pragma once
// Owners of libcurl's handles for the clients of this module, and libcurl's
// one-time global setup. Included by sources only: the module's interfaces do
// not show libcurl.

#include <curl/curl.h>

#include "core/close_on_exec.hpp"

namespace net::curl {

// Call before the first handle is made; the first call initialises, thread-safely.
inline void ensure_initialized() {
    struct Global {
        Global() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    };
    static Global global;
}

// A multi handle whose wake-up socket pair no child inherits (libcurl makes it
// without close-on-exec).
inline CURLM* make_multi() {
    return core::close_on_exec_around([] { return curl_multi_init(); });
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace net::curl
