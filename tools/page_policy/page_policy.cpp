// page_policy: writes the content-security policy the window sends with the
// embedded index page, so that the browser tests serve the page under it.
//
//   page_policy OUTPUT

#include <cstdio>
#include <fstream>

#include "context/embedded_assets.hpp"
#include "platform/shell/page_server.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: page_policy OUTPUT\n", stderr);
        return 2;
    }
    std::ofstream out(argv[1], std::ios::trunc);
    out << platform::shell::content_security_policy(context::embedded_assets(), "/index.html",
                                                    platform::shell::page_service_origins(),
                                                    platform::shell::page_frame_hosts())
        << '\n';
    return out ? 0 : 1;
}
