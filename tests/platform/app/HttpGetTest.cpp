// The HTTP(S) GET against a server on 127.0.0.1 with certificates made for the test: what
// arrives, every way a request fails and which deadline ends it, URLs refused before any
// connection, a name lookup that never ends, and the worker hand-over that keeps the game
// thread free. Deadlines are counted on a clock the test moves (NetworkClock), so none of it
// depends on how fast the machine is.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/app/HttpGet.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/NetworkClock.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

using app::HttpGet;
using testsupport::LocalHttpServer;
using testsupport::TestPki;

namespace {

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

class HttpGetTest : public ::testing::Test {
protected:
    // Key generation is the slow part: one set for the whole suite.
    static const TestPki& pki() {
        static const TestPki made = TestPki::make("Test CA", "localhost");
        return made;
    }
    static const TestPki& strangerPki() {
        static const TestPki made = TestPki::make("Stranger CA", "localhost");
        return made;
    }

    testsupport::TempDir dir;
    HttpGet::Options options;

    void SetUp() override {
        options.caFile = (dir.path() / "ca.pem").string();
        pki().writeCa(options.caFile);
        options.connectTimeoutMs = 2000;
        options.totalTimeoutMs = 2000;
    }
};

} // namespace

TEST_F(HttpGetTest, FetchesOverHttpAndHttpsWithTheRequestAServerExpects) {
    for (const TestPki* tls : {static_cast<const TestPki*>(nullptr), &pki()}) {
        SCOPED_TRACE(tls ? "https" : "http");
        const std::string body(100000, 'x'); // several reads and TLS records
        LocalHttpServer server({LocalHttpServer::ok(body), false, tls});
        const std::string host = tls ? "localhost" : "127.0.0.1";
        HttpGet::Response response = HttpGet::fetch(server.url("/songs/a.ogg?v=2#part", host), options);
        ASSERT_TRUE(response.ok()) << response.error;
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(std::string(response.body.begin(), response.body.end()), body);
        ASSERT_EQ(server.requests().size(), 1u);
        const std::string request = server.requests()[0];
        EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET /songs/a.ogg?v=2 HTTP/1.1");
        EXPECT_NE(request.find("\r\nHost: " + host + ":" + std::to_string(server.port()) + "\r\n"),
                  std::string::npos);
    }
}

TEST_F(HttpGetTest, EveryFailureEndsInAClearErrorOnTime) {
    struct Case {
        const char* name;
        LocalHttpServer::Reply reply;
        const char* host;
        std::string error;
        double deadlineMs; // the deadline that ends it; 0: it ends with the clock standing still
    };
    const Case cases[] = {
        {"a truncated body",
         {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly this", false, nullptr},
         "127.0.0.1",
         "connection closed after 9 of 1000 body bytes",
         0},
        {"a server that never answers",
         {"", true, nullptr},
         "127.0.0.1",
         "no complete response from 127.0.0.1:",
         2000},
        {"a failed status",
         {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false, nullptr},
         "127.0.0.1",
         "HTTP status 404 Not Found",
         0},
        {"a redirect",
         {"HTTP/1.1 302 Found\r\nLocation: http://x/\r\n\r\n", false, nullptr},
         "127.0.0.1",
         "HTTP status 302 Found",
         0},
        {"a body over the cap",
         {LocalHttpServer::ok(std::string(5000, 'z')), false, nullptr},
         "127.0.0.1",
         "larger than the limit of 4096 bytes",
         0},
        {"a wrong host name",
         {LocalHttpServer::ok("secret"), false, &pki()},
         "127.0.0.1",
         "certificate is not for host \"127.0.0.1\"",
         0},
        {"an unknown CA",
         {LocalHttpServer::ok("secret"), false, &strangerPki()},
         "localhost",
         "certificate is not signed by a trusted authority",
         0},
        {"TLS spoken to a plain server",
         {LocalHttpServer::ok("plain"), false, nullptr, true},
         "127.0.0.1",
         "TLS handshake with 127.0.0.1:",
         0},
        {"a silent TLS server",
         {"", true, &pki()},
         "localhost",
         "no complete response from localhost:",
         2000},
    };
    testsupport::NetworkClock clock;
    options.maxBodyBytes = 4096;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock.set(0);
        LocalHttpServer server(c.reply);
        std::string url = server.url("/a.ogg", c.host);
        if (std::string(c.name) == "TLS spoken to a plain server") url.replace(0, 4, "https");
        HttpGet::Response response;
        if (c.deadlineMs == 0) {
            response = HttpGet::fetch(url, options);
        } else {
            // The request reached the silent server and waits for its answer until the deadline,
            // not a moment less.
            std::atomic<bool> returned{false};
            std::thread request([&] {
                response = HttpGet::fetch(url, options);
                returned.store(true);
            });
            EXPECT_TRUE(testsupport::waitFor([&] { return !server.requests().empty(); }, [] {}));
            clock.setAndWaitForLooks(c.deadlineMs - 1);
            EXPECT_FALSE(returned.load()) << "gave up before the deadline";
            clock.set(c.deadlineMs);
            request.join();
        }
        EXPECT_FALSE(response.ok());
        EXPECT_NE(response.error.find(c.error), std::string::npos) << response.error;
        EXPECT_TRUE(response.body.empty());
        // Nothing secret crosses a connection the client refused.
        if (c.error.find("certificate") != std::string::npos) {
            EXPECT_TRUE(server.requests().empty());
        }
    }
    clock.set(0);
    HttpGet::Response refused =
        HttpGet::fetch("http://127.0.0.1:" + std::to_string(LocalHttpServer::closedPort()) + "/", options);
    EXPECT_NE(refused.error.find("connection refused"), std::string::npos) << refused.error;
}

TEST_F(HttpGetTest, HostileUrlsAreRefusedBeforeAnyConnection) {
    LocalHttpServer server({LocalHttpServer::ok("x"), false, nullptr});
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    const std::string urls[] = {
        base + "/a HTTP/1.1\r\nX-Injected: 1\r\n\r\n", // would bend the request line
        base + "/a\tb",
        "http://user:password@127.0.0.1/",
        "ftp://127.0.0.1/",
        "file:///etc/passwd",
        "http://127.0.0.1:99999/",
        "http://127.0.0.1:0/",
        "http:///path",
        "http://exa mple.com/",
        "http://" + std::string(9000, 'a') + "/",
        "",
    };
    for (const auto& url : urls) {
        SCOPED_TRACE(url.substr(0, 60));
        HttpGet::Response response = HttpGet::fetch(url, options);
        EXPECT_EQ(response.error.rfind("invalid URL: ", 0), 0u) << response.error;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpGetTest, WorkersHandTheirResultsToTheGameThreadWithoutBlockingIt) {
    LocalHttpServer good({LocalHttpServer::ok("payload"), false, nullptr});
    LocalHttpServer silent({"", true, nullptr});
    LocalHttpServer cancelled({"", true, nullptr});
    options.totalTimeoutMs = 700;
    // While the clock stands still no deadline passes: a start or a pump that waited for the
    // network would never return.
    testsupport::NetworkClock clock;

    std::vector<std::string> delivered;
    double silentAtMs = -1;
    auto first = HttpGet::start(good.url("/"), options, [&](HttpGet::Response& r) {
        delivered.push_back(std::string(r.body.begin(), r.body.end()));
    });
    auto second = HttpGet::start(silent.url("/"), options, [&](HttpGet::Response& r) {
        delivered.push_back(r.error);
        silentAtMs = clock.ms();
    });
    auto third =
        HttpGet::start(cancelled.url("/"), options, [&](HttpGet::Response&) { delivered.push_back("!"); });
    // The worker side may turn the body into something else, or fail it.
    auto fourth = HttpGet::start(
        good.url("/"), options, [&](HttpGet::Response& r) { delivered.push_back(r.error); },
        [](HttpGet::Response&) { throw std::runtime_error("not what was wanted"); });
    EXPECT_EQ(HttpGet::inFlight(), 4u);
    third->cancel();
    EXPECT_FALSE(third->pending());

    // The answers that need no deadline arrive through the pump while the silent one waits.
    ASSERT_TRUE(
        testsupport::waitFor([&] { return delivered.size() >= 2; }, [] { HttpGet::pumpCompletions(); }));
    EXPECT_EQ(HttpGet::inFlight(), 1u);
    ASSERT_TRUE(testsupport::waitFor([&] { return !silent.requests().empty(); }, [] {}));
    clock.setAndWaitForLooks(699);
    HttpGet::pumpCompletions();
    EXPECT_EQ(delivered.size(), 2u) << "the silent request ended before its deadline";
    clock.set(700);
    EXPECT_TRUE(
        testsupport::waitFor([] { return HttpGet::inFlight() == 0; }, [] { HttpGet::pumpCompletions(); }));
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(std::count(delivered.begin(), delivered.end(), "payload"), 1);
    EXPECT_EQ(std::count(delivered.begin(), delivered.end(), "not what was wanted"), 1);
    // The worker's own timeout, not the pump giving up on it (that comes 250 ms later).
    EXPECT_NE(delivered.back().find("no complete response"), std::string::npos) << delivered.back();
    EXPECT_EQ(silentAtMs, 700);
    EXPECT_FALSE(first->pending());
    EXPECT_FALSE(second->pending());
}

// A resolver that does not answer (no network, a dead name server) holds only its own lookup:
// the request ends at its connect deadline, the lookups left waiting are bounded in number,
// and once they end the next request goes through.
TEST_F(HttpGetTest, ANameLookupThatNeverAnswersEndsAtTheConnectDeadline) {
    LocalHttpServer server({LocalHttpServer::ok("late"), false, nullptr});
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        int entered = 0;
    };
    // Shared with the lookups' threads, which outlive each request.
    auto gate = std::make_shared<Gate>();
    HttpGet::lookupHook = [gate](const std::string&) {
        std::unique_lock<std::mutex> lock(gate->mutex);
        ++gate->entered;
        gate->opened.wait(lock, [&] { return gate->open; });
    };
    const auto lookupsEntered = [gate] {
        std::lock_guard<std::mutex> lock(gate->mutex);
        return gate->entered;
    };
    testsupport::NetworkClock clock;
    options.connectTimeoutMs = 200;
    const std::string url = server.url("/");
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("lookup " + std::to_string(i));
        clock.set(0);
        HttpGet::Response response;
        std::atomic<bool> returned{false};
        std::thread request([&] {
            response = HttpGet::fetch(url, options);
            returned.store(true);
        });
        EXPECT_TRUE(testsupport::waitFor([&] { return lookupsEntered() > i; }, [] {}));
        clock.setAndWaitForLooks(199);
        EXPECT_FALSE(returned.load()) << "gave up before the connect deadline";
        clock.set(200);
        request.join();
        EXPECT_NE(response.error.find("timed out connecting to 127.0.0.1:" + std::to_string(server.port()) +
                                      " after 200 ms"),
                  std::string::npos)
            << response.error;
    }
    // Refused with the clock standing still: no wait for a deadline.
    clock.set(0);
    HttpGet::Response refused = HttpGet::fetch(url, options);
    EXPECT_NE(refused.error.find("too many name lookups are still waiting"), std::string::npos)
        << refused.error;

    HttpGet::lookupHook = nullptr;
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        gate->open = true;
    }
    gate->opened.notify_all();
    HttpGet::Response response;
    for (const auto opened = std::chrono::steady_clock::now(); msSince(opened) < 180000;) {
        response = HttpGet::fetch(url, options);
        if (response.ok()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()), "late") << response.error;
    EXPECT_EQ(server.requests().size(), 1u);
}
