// Discord presence end to end: the presence thread and its client against a fake presence
// service, on a fixed wall clock.

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/discord/DiscordFrameReader.h"
#include "runtime/Error.h"
#include "source/DiscordClient.h"
#include "tests/support/FakePresenceService.h"
#include "tests/support/WaitFor.h"

using discord::DiscordFrameReader;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// The trailing 123 ms make the cut to whole seconds visible: 1700000000123 / 1000 has to arrive as
// 1700000000 in the expected timestamps.
constexpr Float fixedNowMs = 1700000000123.0;

// SetUp only configures the client; each test starts it itself. A test that needs other settings
// edits the settings member and has to hand it to configure again before initialize, because SetUp
// has already passed on the earlier values. The fake service listens in the one folder the client
// is told to look in.
class DiscordClientTest : public testing::Test {
protected:
    void SetUp() override {
        // Lines can arrive from the presence thread while the test thread reads them, so each
        // access to lines_ takes the mutex. The cut goes to the first ": " in the line, which ends
        // its prefix; a later one, as in "4000 : Bad details", stays in the message.
        previousSink_ = rt::setTraceSink([this](const std::string& line) {
            std::lock_guard lock(linesMutex_);
            lines_.push_back(line.substr(line.find(": ") + 2));
        });
        settings.applicationID = "123456789012345678";
        settings.folders = {service.folder()};
        settings.nowMs = [] { return fixedNowMs; };
        // The presence thread pauses this long between runs of its client; a short pause keeps
        // replies and presences from holding up a test.
        settings.interval = 5ms;
        DiscordClient::configure(settings);
    }

    void TearDown() override {
        // Shutdown comes first because the sink captures this fixture: the presence thread must
        // have stopped tracing before the sink is put back and lines_ goes away. The default
        // settings then keep this test's folder and clock out of later tests.
        DiscordClient::shutdown();
        rt::setTraceSink(previousSink_);
        DiscordClient::configure(DiscordClient::defaultSettings());
    }

    // Started, handshaken and ready, with the ready presence read.
    void initializeReady() {
        // The order follows the exchange: the connection, the client's handshake, the service's
        // ready, and then the menus presence that ready triggers. Reading that presence here means
        // the next nextActivity() returns the one the test itself sends. A failed ASSERT leaves
        // only this helper, not the calling test.
        DiscordClient::initialize();
        ASSERT_TRUE(service.accept());
        ASSERT_TRUE(service.readOpcode(DiscordFrameReader::HANDSHAKE));
        service.sendReady();
        ASSERT_EQ(nextActivity()["details"], "In the Menus");
    }

    // The activity of the next SET_ACTIVITY the service receives; null when none comes.
    json nextActivity() {
        // Each call consumes a frame, so a test that checks several fields keeps the result.
        // Indexing the null result by a key gives null again, so a missing presence shows up as a
        // failed comparison and not as an exception.
        auto frame = service.readOpcode(DiscordFrameReader::FRAME);
        if (!frame || !frame->body.is_object() || frame->body["cmd"] != "SET_ACTIVITY") return nullptr;
        return frame->body["args"]["activity"];
    }

    // Counts exact matches of the whole message, over the entire life of the fixture: shutdown and
    // configure do not empty the list.
    int traced(const std::string& message) {
        std::lock_guard lock(linesMutex_);
        return static_cast<int>(std::count(lines_.begin(), lines_.end(), message));
    }

    bool waitForTrace(const std::string& message) {
        return testsupport::waitFor([&] { return traced(message) > 0; }, [] {});
    }

    FakePresenceService service;
    DiscordClient::Settings settings;

private:
    rt::TraceSink previousSink_;
    std::mutex linesMutex_;
    std::vector<std::string> lines_;
};

// An activity as the game sends it: the given fields and the large image of every record.
json withIcon(const char* fields) {
    // Tests compare the result with the whole activity, so a field that should have been left out
    // fails them as surely as a missing one.
    json activity = json::parse(fields);
    activity["assets"]["large_image"] = "icon";
    activity["assets"]["large_text"] = "sundaeglowtuvolo";
    return activity;
}

} // namespace

TEST_F(DiscordClientTest, ReadyPublishesTheMenusPresence) {
    DiscordClient::initialize();
    // This line is expected as soon as initialize returns, while "started" further down has to be
    // waited for because it comes from the presence thread.
    EXPECT_EQ(traced("Discord Client initialized"), 1);
    ASSERT_TRUE(service.accept());
    auto handshake = service.read();
    ASSERT_TRUE(handshake);
    EXPECT_EQ(handshake->body["client_id"], "123456789012345678");
    EXPECT_TRUE(waitForTrace("Discord Client started."));
    EXPECT_EQ(traced("Discord Client starting..."), 1);

    service.sendReady();
    EXPECT_EQ(nextActivity(), withIcon(R"({"details":"In the Menus"})"));
}

TEST_F(DiscordClientTest, ChangePresenceTimestampsOnAFixedClock) {
    // With a start, a positive end counts from now: 1700000000123 + 90000 = 1700000090123 ms, cut
    // to 1700000090 s. Without a start it stands alone: 90000 ms gives 90. An end of 0 or below
    // beside a start is not sent at all, and 1999.9 ms is cut to 1, not rounded to 2.
    struct Case {
        const char* name;
        bool hasStart;
        std::optional<Float> end;
        const char* timestamps; // null: none sent
    } cases[] = {
        {"no start, no end", false, std::nullopt, nullptr},
        {"start with end 90000", true, 90000.0, R"({"start":1700000000,"end":1700000090})"},
        {"no start, end 90000", false, 90000.0, R"({"end":90})"},
        {"start, end 0 is not offset", true, 0.0, R"({"start":1700000000})"},
        {"start, negative end is not offset", true, -5000.0, R"({"start":1700000000})"},
        {"start alone", true, std::nullopt, R"({"start":1700000000})"},
        {"no start, fractional end truncates", false, 1999.9, R"({"end":1})"},
    };
    initializeReady();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiscordClient::changePresence("Freeplay", std::string("Bopeebo (Hard)"), std::string("dad"),
                                      c.hasStart, c.end);
        json activity = nextActivity();
        ASSERT_TRUE(activity.is_object());
        EXPECT_EQ(activity["details"], "Freeplay");
        EXPECT_EQ(activity["state"], "Bopeebo (Hard)");
        EXPECT_EQ(
            activity["assets"],
            json::parse(R"({"large_image":"icon","large_text":"sundaeglowtuvolo","small_image":"dad"})"));
        // A null entry demands that the key itself be absent; a "timestamps" key holding null or
        // an empty object would fail.
        if (c.timestamps)
            EXPECT_EQ(activity["timestamps"], json::parse(c.timestamps));
        else
            EXPECT_FALSE(activity.contains("timestamps"));
    }
    // No state and no small image leave both out.
    DiscordClient::changePresence("Customizing Gameplay Modules", std::nullopt);
    EXPECT_EQ(nextActivity(), withIcon(R"({"details":"Customizing Gameplay Modules"})"));
}

// Seconds since 1970 pass the 32-bit range in 2038; a presence after that keeps its times.
TEST_F(DiscordClientTest, TimestampsAfter2038) {
    // 2300000000 s is above 2147483647, the largest signed 32-bit value, so a narrowing anywhere
    // on the way to the JSON would change the number.
    settings.nowMs = [] { return 2300000000123.0; }; // in 2042
    DiscordClient::configure(settings);
    initializeReady();
    DiscordClient::changePresence("Freeplay", std::nullopt, std::nullopt, true, 90000.0);
    EXPECT_EQ(nextActivity()["timestamps"], json::parse(R"({"start":2300000000,"end":2300000090})"));
    // An end that is not a number is dropped like a missing one, and the start is still sent.
    DiscordClient::changePresence("Freeplay", std::nullopt, std::nullopt, true, Float(NAN));
    EXPECT_EQ(nextActivity()["timestamps"], json::parse(R"({"start":2300000000})"));
}

TEST_F(DiscordClientTest, RepliesAreTraced) {
    struct Case {
        const char* name;
        // Held as std::string because a frame contains zero bytes. The oversized case passes its
        // length, 8, for the same reason: built from the bare literal, the string would stop at
        // the first zero.
        std::string bytes;
        const char* line;
    } cases[] = {
        {"error reply",
         DiscordFrameReader::encode(
             1, R"({"cmd":"SET_ACTIVITY","evt":"ERROR","data":{"code":4000,"message":"Bad details"}})"),
         "Error! 4000 : Bad details"},
        {"close frame", DiscordFrameReader::encode(2, R"({"code":4000,"message":"Invalid Client ID"})"),
         "Disconnected! 4000 : Invalid Client ID"},
        {"oversized frame", std::string("\x01\0\0\0\0\0\0\x7f", 8), "Disconnected! 2 : Read corrupt"},
        {"garbled frame", DiscordFrameReader::encode(1, "\x01garbage"), "Disconnected! 2 : Read corrupt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        initializeReady();
        service.sendRaw(c.bytes);
        EXPECT_TRUE(waitForTrace(c.line));
        // Every case needs a fresh connection. After shutdown alone another initialize would start
        // nothing; configuring again is what lets the next round's initializeReady connect.
        DiscordClient::shutdown();
        DiscordClient::configure(settings);
    }
}

TEST_F(DiscordClientTest, WithoutAServiceNothingWaits) {
    // A pause of an hour between the client's runs: a call that sat out the wait would not
    // return within the minutes a hung machine is given.
    settings.folders = {service.folder() + "/nothing-here"};
    settings.interval = 1h;
    DiscordClient::configure(settings);
    ASSERT_TRUE(testsupport::returns([] { DiscordClient::initialize(); }));
    EXPECT_TRUE(waitForTrace("Discord Client started."));
    ASSERT_TRUE(testsupport::returns(
        [] { DiscordClient::changePresence("Freeplay", std::nullopt, std::nullopt, true, 1000.0); }));
    ASSERT_TRUE(testsupport::returns([] { DiscordClient::shutdown(); })) << "shutdown sat out the pause";
    // The fake service is listening, but in the parent of the configured folder, so a connection
    // here would mean the client looked outside its list.
    EXPECT_FALSE(service.connectionPending(0));
}

TEST_F(DiscordClientTest, WithoutAnApplicationIdPresenceIsOff) {
    settings.applicationID = "";
    DiscordClient::configure(settings);
    DiscordClient::initialize();
    // The second call checks that the notice is given once, not once per call. No "starting" line
    // may follow either, so the presence thread never ran.
    DiscordClient::initialize();
    EXPECT_EQ(traced("Discord presence is off: no application ID configured"), 1);
    EXPECT_EQ(traced("Discord Client starting..."), 0);
    DiscordClient::changePresence("Freeplay", std::nullopt);
    DiscordClient::shutdown();
    EXPECT_FALSE(service.connectionPending(100));
}

TEST_F(DiscordClientTest, OneThreadAndOneClientWhateverTheCalls) {
    // With an hour between runs the thread stays in its wait for the rest of the test, so the
    // presence calls and the shutdown below all meet it there.
    settings.interval = 1h;
    DiscordClient::configure(settings);
    for (int i = 0; i < 3; ++i)
        DiscordClient::initialize();
    EXPECT_EQ(traced("Discord Client initialized"), 3);
    ASSERT_TRUE(service.accept());
    ASSERT_TRUE(service.readOpcode(DiscordFrameReader::HANDSHAKE));
    EXPECT_FALSE(service.connectionPending(100)) << "a second client connected";
    EXPECT_TRUE(waitForTrace("Discord Client started."));
    EXPECT_EQ(traced("Discord Client starting..."), 1);

    // Presence from two threads at once while the presence thread sits in its wait.
    std::thread other([] {
        for (int i = 0; i < 50; ++i)
            DiscordClient::changePresence("other", std::nullopt);
    });
    for (int i = 0; i < 50; ++i)
        DiscordClient::changePresence("game", std::nullopt);
    other.join();

    ASSERT_TRUE(testsupport::returns([] {
        // Repeated shutdowns have to return as well, with nothing left to stop after the first.
        for (int i = 0; i < 3; ++i)
            DiscordClient::shutdown();
    })) << "shutdown sat out the hour's pause";
    EXPECT_TRUE(service.closedByClient());
    EXPECT_FALSE(service.connectionPending(100));
    // Closed for good: a later initialize only traces.
    DiscordClient::initialize();
    // Three calls at the top and one after shutdown make 4, while "starting" stays at 1: the last
    // call is traced but starts no thread.
    EXPECT_EQ(traced("Discord Client initialized"), 4);
    EXPECT_EQ(traced("Discord Client starting..."), 1);
    EXPECT_FALSE(service.connectionPending(100));
}
