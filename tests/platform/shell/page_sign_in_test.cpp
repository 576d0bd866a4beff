/*
 * Tests PageSignIn, a one-shot loopback callback server started with an expected state, a page, a
 * time limit and an on_redirect callback. It takes only a GET on /auth/callback whose state
 * parameter equals the expected one exactly. It reports the full redirect address once and then
 * refuses further callbacks. The server stops answering once its limit passes, and start fails for
 * an empty state.
 */
#include "platform/shell/page_sign_in.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "core/runtime.hpp"
#include "net/http_client.hpp"

namespace {

using platform::shell::PageSignIn;
using namespace std::chrono_literals;

class PageSignInTest : public ::testing::Test {
protected:
    // The default limit is long enough that only the test that asks for a short limit sees the
    // server close.
    std::unique_ptr<PageSignIn> start(std::chrono::milliseconds limit = 5min) {
        auto sign_in = PageSignIn::start(runtime, {.state = "s-1", .page = "<p>done</p>", .limit = limit,
                                                   .on_redirect = [this](const std::string& address) {
                                                       std::lock_guard lock(mutex);
                                                       redirects.push_back(address);
                                                   }});
        EXPECT_TRUE(sign_in.has_value()) << sign_in.error();
        return sign_in ? std::move(*sign_in) : nullptr;
    }
    // The status of a GET, 0 when the port no longer answers.
    long get(const PageSignIn& sign_in, const std::string& target) {
        net::http::Request request;
        request.method = "GET";
        request.url = "http://127.0.0.1:" + std::to_string(sign_in.port()) + target;
        request.timeout = 5s;
        const auto response = net::http::send(request);
        // A failed request, such as a refused connection once the server has closed, yields 0
        // instead of a status.
        return response ? response->status : 0;
    }
    std::vector<std::string> seen() {
        std::lock_guard lock(mutex);
        return redirects;
    }

    core::Runtime runtime{2};
    std::mutex mutex;
    std::vector<std::string> redirects;
};

TEST_F(PageSignInTest, OnlyTheCallbackWithItsStateIsTakenAndOnlyOnce) {
    auto sign_in = start();
    ASSERT_NE(sign_in, nullptr);
    ASSERT_NE(sign_in->port(), 0);
    // Traced: another path gets 404. A different state, a state with extra characters, a parameter
    // whose name merely ends in "state" and a missing state all get 400 without reaching
    // on_redirect.
    const struct {
        const char* target;
        long status;
    } refused[] = {
        {"/other?code=c&state=s-1", 404},
        {"/auth/callback?code=c&state=s-2", 400},
        {"/auth/callback?code=c&state=s-1x", 400},
        {"/auth/callback?code=c&xstate=s-1", 400},
        {"/auth/callback?code=c", 400},
    };
    for (const auto& c : refused) EXPECT_EQ(get(*sign_in, c.target), c.status) << c.target;
    EXPECT_TRUE(seen().empty());

    EXPECT_EQ(get(*sign_in, "/auth/callback?code=c&state=s-1"), 200);
    const std::string port = std::to_string(sign_in->port());
    EXPECT_EQ(seen(), std::vector<std::string>{"http://127.0.0.1:" + port + "/auth/callback?code=c&state=s-1"});
    // The second request may get an error status or no answer at all, so only "not 200" is
    // checked, along with the count staying at one.
    EXPECT_NE(get(*sign_in, "/auth/callback?code=d&state=s-1"), 200) << "a second request is refused";
    EXPECT_EQ(seen().size(), 1u);
}

TEST_F(PageSignInTest, ClosesAtItsLimitAndRefusesAnEmptyState) {
    auto sign_in = start(200ms);
    ASSERT_NE(sign_in, nullptr);
    // Sleeping three times the 200 ms limit leaves margin for the server to close.
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(get(*sign_in, "/auth/callback?code=c&state=s-1"), 0) << "the port is closed";
    EXPECT_TRUE(seen().empty());

    // An empty state is refused at start, even before the page or callback matter.
    EXPECT_FALSE(PageSignIn::start(runtime, {.state = "", .page = "", .on_redirect = {}}).has_value());
}

}  // namespace
