// The presence client against a fake presence service on a Unix socket in a temporary
// folder: handshake, presence records, replies, pings, reconnection pacing and shutdown.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/discord/DiscordRpc.h"
#include "tests/support/FakePresenceService.h"
#include "tests/support/TempDir.h"

using discord::DiscordFrameReader;
using discord::DiscordPresence;
using discord::DiscordRpc;
using nlohmann::json;

namespace {

// Runs the client against the fake service with its surroundings held by the test: the folders it
// searches, the time it sees, and the handlers, which write each callback as one line into events.
// The usual path is start(), accept, handshake, sendReady() and then process(), during which the
// ready event arrives. Time moves only when a test adds to clock, so deadlines are reached without
// sleeping.
class DiscordRpcTest : public testing::Test {
protected:
    // Without folders the client looks only in the fake service's own. The handlers capture the
    // fixture, so the options must not be used after it is gone.
    DiscordRpc::Options options(std::vector<std::string> folders = {}) {
        DiscordRpc::Options o;
        o.clientID = "123456789012345678";
        o.onReady = [this] { events.push_back("ready"); };
        o.onError = [this](int code, const std::string& message) {
            events.push_back("error " + std::to_string(code) + " " + message);
        };
        o.onDisconnected = [this](int code, const std::string& message) {
            events.push_back("disconnected " + std::to_string(code) + " " + message);
        };
        o.folders = folders.empty() ? std::vector<std::string>{service.folder()} : folders;
        // Reads the member anew at each call, so a later change to clock is seen by a client
        // already started.
        o.clockMs = [this] { return clock; };
        return o;
    }

    // Started, handshaken and ready, with the events so far cleared.
    void startReady() {
        client.start(options());
        ASSERT_TRUE(service.accept());
        ASSERT_TRUE(service.readOpcode(DiscordFrameReader::HANDSHAKE));
        service.sendReady();
        // The ready frame waits in the socket until process() reads it, so the event can be
        // checked only after this call.
        client.process();
        ASSERT_EQ(events, std::vector<std::string>{"ready"});
        // Cleared so that a test compares events with just what it caused itself.
        events.clear();
    }

    // Declared before the client, so it is built first and destroyed after it: the client never
    // outlives the service it talks to.
    FakePresenceService service;
    DiscordRpc client;
    std::vector<std::string> events;
    int64_t clock = 0;
};

// A valid record for tests that change one or two fields, or that only need something to send.
DiscordPresence menus() {
    DiscordPresence record;
    record.details = "In the Menus";
    record.largeImageKey = "icon";
    record.largeImageText = "sundaeglowtuvolo";
    return record;
}

} // namespace

// The record given before start() is replaced by menus() before the service is ready, so "In the
// Menus" must be the one frame sent and "given before start" must never appear.
TEST_F(DiscordRpcTest, HandshakeThenReadyThenOnlyTheNewestRecord) {
    DiscordPresence early = menus();
    early.details = "given before start";
    client.presence(early);
    client.start(options());
    ASSERT_TRUE(service.accept());
    auto handshake = service.read();
    ASSERT_TRUE(handshake);
    EXPECT_EQ(handshake->opcode, DiscordFrameReader::HANDSHAKE);
    EXPECT_EQ(handshake->body, json::parse(R"({"v":1,"client_id":"123456789012345678"})"));

    // Nothing goes out before the service is ready, and a newer record replaces the older.
    client.presence(menus());
    client.process();
    EXPECT_FALSE(service.read(100));
    EXPECT_TRUE(events.empty());

    service.sendReady();
    client.process();
    EXPECT_EQ(events, std::vector<std::string>{"ready"});
    auto frame = service.read();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->opcode, DiscordFrameReader::FRAME);
    EXPECT_EQ(frame->body["cmd"], "SET_ACTIVITY");
    // The client runs inside the test process, so the pid it reports is the test's own.
    EXPECT_EQ(frame->body["args"]["pid"], ::getpid());
    EXPECT_EQ(frame->body["args"]["activity"]["details"], "In the Menus");
    EXPECT_FALSE(service.read(100)) << "only the newest record is sent";

    // Once ready, a record goes out at once, with a fresh nonce.
    DiscordPresence next = menus();
    next.details = "Freeplay";
    client.presence(next);
    auto second = service.read();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->body["args"]["activity"]["details"], "Freeplay");
    // Only the difference is checked, not the form of the nonce.
    EXPECT_NE(second->body["nonce"], frame->body["nonce"]);
}

// The whole activity object is compared, so a key that should be absent fails the test as surely
// as a wrong value. In "end alone" the start of 0 is left out and the end of 90 stays, and as the
// image texts are empty there is no assets object at all.
TEST_F(DiscordRpcTest, ActivityLeavesOutEmptyFieldsAndNonPositiveTimestamps) {
    struct Case {
        const char* name;
        DiscordPresence record;
        // Parsed before comparing, so key order and spacing do not matter.
        const char* activity;
    } cases[] = {
        {"every field",
         {"Freeplay", "Bopeebo (Hard)", "icon", "sundaeglowtuvolo", "dad", 1700000000, 1700000090},
         R"j({"details":"Freeplay","state":"Bopeebo (Hard)","timestamps":{"start":1700000000,"end":1700000090},
             "assets":{"large_image":"icon","large_text":"sundaeglowtuvolo","small_image":"dad"}})j"},
        {"details alone", {"Chart Editor", "", "", "", "", 0, 0}, R"({"details":"Chart Editor"})"},
        {"end alone", {"x", "", "", "", "", 0, 90}, R"({"details":"x","timestamps":{"end":90}})"},
        {"negative timestamps", {"x", "", "", "", "", -5, -1}, R"({"details":"x"})"},
        {"nothing at all", {}, "{}"},
    };
    startReady();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client.presence(c.record);
        auto frame = service.read();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->body["args"]["activity"], json::parse(c.activity));
    }
}

TEST_F(DiscordRpcTest, BrokenTextStillMakesValidJson) {
    startReady();
    DiscordPresence record = menus();
    // The byte c3 opens a two-byte UTF-8 character that never ends. The JSON library throws on
    // such text by default when writing it; here the broken byte has to become U+FFFD (ef bf bd)
    // and the rest of the record must still go out.
    record.details = "caf\xc3";
    record.state = "quote \" and \n newline";
    client.presence(record);
    auto frame = service.read();
    ASSERT_TRUE(frame);
    // A discarded value is what the JSON library returns for a failed parse without exceptions, so
    // this is the check that the frame was valid JSON.
    ASSERT_FALSE(frame->body.is_discarded());
    EXPECT_EQ(frame->body["args"]["activity"]["details"], "caf\xef\xbf\xbd");
    // Quote and newline come back unchanged only if they were escaped on the way out.
    EXPECT_EQ(frame->body["args"]["activity"]["state"], "quote \" and \n newline");
}

// All rows share one client, and clock stands still between them. So start() must work again on a
// client that is still connected, and after a disconnection it must connect at once, without
// waiting for a retry to fall due.
TEST_F(DiscordRpcTest, RepliesReachTheHandlers) {
    // Keeps the four opcode bytes of a real frame and writes the length by hand: 01 00 01 00,
    // lowest byte first, is 65537, one more than 64 KiB. No payload follows, so the claim alone
    // must end the connection.
    const std::string oversized =
        DiscordFrameReader::encode(1, "{}").substr(0, 4) + std::string("\x01\x00\x01\x00", 4);
    struct Case {
        const char* name;
        std::string bytes; // empty: the service hangs up
        // Empty when no handler is to be called.
        std::string event;
        bool keepsConnection;
    } cases[] = {
        {"error reply",
         DiscordFrameReader::encode(
             1,
             R"({"cmd":"SET_ACTIVITY","evt":"ERROR","data":{"code":4000,"message":"child \"details\" fails"}})"),
         "error 4000 child \"details\" fails", true},
        {"other events are ignored",
         DiscordFrameReader::encode(1, R"({"cmd":"DISPATCH","evt":"ACTIVITY_JOIN"})"), "", true},
        {"close frame", DiscordFrameReader::encode(2, R"({"code":4000,"message":"Invalid Client ID"})"),
         "disconnected 4000 Invalid Client ID", false},
        {"frame over 64 KiB", oversized, "disconnected 2 Read corrupt", false},
        {"payload not JSON", DiscordFrameReader::encode(1, "{{{{"), "disconnected 2 Read corrupt", false},
        {"unknown opcode", DiscordFrameReader::encode(9, "{}"), "disconnected 2 Read corrupt", false},
        {"service hangs up", "", "disconnected 1 Pipe closed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before startReady(), which expects "ready" to be the only event and would fail
        // on the one left by the previous row.
        events.clear();
        startReady();
        if (c.bytes.empty())
            service.hangUp();
        else
            service.sendRaw(c.bytes);
        client.process();
        // Comparing the full list also catches a disconnection that is reported twice.
        EXPECT_EQ(events, c.event.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.event});
        if (c.keepsConnection) {
            // Later records go to the service as usual.
            client.presence(menus());
            auto frame = service.read();
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->body["cmd"], "SET_ACTIVITY");
        } else if (!c.bytes.empty()) {
            // Not checked after a hang-up, where the service has closed the connection itself.
            EXPECT_TRUE(service.closedByClient());
        }
    }
}

// presence() is called only once, so the frame read after the second handshake has to come from
// the record the client kept.
TEST_F(DiscordRpcTest, RecordIsSentAgainAfterReconnecting) {
    startReady();
    client.presence(menus());
    ASSERT_TRUE(service.read());
    service.hangUp();
    client.process();
    // The process() before this notices the hang-up; moving clock a full retryMs makes the next
    // one free to connect again.
    clock += DiscordRpc::retryMs;
    client.process();
    ASSERT_TRUE(service.accept());
    ASSERT_TRUE(service.readOpcode(DiscordFrameReader::HANDSHAKE));
    service.sendReady();
    client.process();
    auto frame = service.read();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->body["args"]["activity"]["details"], "In the Menus");
}

TEST_F(DiscordRpcTest, PingGetsPongWithTheSamePayload) {
    startReady();
    // "nonce" stands before "data" on purpose of the check below: the JSON library sorts object
    // keys by default, so a payload parsed and written again would come back in another order.
    const std::string payload = R"({"nonce":"x-17","data":[1,2,3]})";
    service.sendRaw(DiscordFrameReader::encode(DiscordFrameReader::PING, payload));
    client.process();
    auto pong = service.read();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->opcode, DiscordFrameReader::PONG);
    // Compared as raw text, not as parsed JSON, so the bytes themselves must be returned.
    EXPECT_EQ(pong->payload, payload);
    EXPECT_TRUE(events.empty());
}

TEST_F(DiscordRpcTest, WithoutAServiceRetriesSilentlyAtMostEvery10Seconds) {
    // The socket appears later in the second folder, through a link as some setups make.
    const std::string missing = service.folder() + "/missing";
    const std::string later = service.folder() + "/later";
    // Neither folder holds a socket yet, so this first attempt, at clock 0, finds nothing.
    client.start(options({missing, later}));
    client.process();
    EXPECT_FALSE(service.connectionPending(50));

    std::filesystem::create_directory(later);
    // The link leads to the fake service's real socket, so a connection made through it can be
    // accepted below.
    std::filesystem::create_symlink(service.folder() + "/discord-ipc-0", later + "/discord-ipc-0");
    // The last attempt was at clock 0, so at retryMs - 1 nothing may connect although the link now
    // exists; one millisecond more makes the next attempt due.
    clock += DiscordRpc::retryMs - 1;
    client.process();
    EXPECT_FALSE(service.connectionPending(50));
    clock += 1;
    client.process();
    EXPECT_TRUE(service.accept());
    // Neither the failed attempts nor a connection still waiting for its ready frame may reach a
    // handler.
    EXPECT_TRUE(events.empty());
}

// As root the test could connect whatever the file permissions say, so the client has to look at
// the owner itself. The socket must be passed over while it belongs to another user.
TEST_F(DiscordRpcTest, ASocketOfAnotherUserIsNotUsed) {
    const std::string socket = service.folder() + "/discord-ipc-0";
    if (::chown(socket.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "changing the owner needs root";
    client.start(options());
    client.process();
    EXPECT_FALSE(service.connectionPending(50));

    // With the owner restored and nothing else changed, the same socket is taken at the next
    // attempt, which shows that the owner was what kept the client away.
    ASSERT_EQ(::chown(socket.c_str(), ::geteuid(), ::getegid()), 0);
    clock += DiscordRpc::retryMs;
    client.process();
    EXPECT_TRUE(service.accept());
}

TEST_F(DiscordRpcTest, ShutdownClosesOnceAndStaysQuiet) {
    startReady();
    client.shutdown();
    EXPECT_TRUE(service.closedByClient());
    // A second shutdown() and a record given afterwards must both be harmless.
    client.shutdown();
    client.presence(menus());
    // Moves past the point where a retry would be due, so a client that still tried to reconnect
    // would be caught here.
    clock += DiscordRpc::retryMs;
    client.process();
    EXPECT_FALSE(service.connectionPending(50));
    EXPECT_TRUE(events.empty());
}

// Four threads give 200 records each while this thread runs process(). Records may replace one
// another before they are sent, so the number of frames is not checked, only that the last one is
// some thread's final record. Each thread gives its records in order, so the newest of all must
// end in 199.
TEST_F(DiscordRpcTest, RecordsFromManyThreadsEndWithTheNewest) {
    startReady();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            DiscordPresence record = menus();
            for (int i = 0; i < 200; ++i) {
                record.details = std::to_string(t) + "-" + std::to_string(i);
                client.presence(record);
            }
        });
    for (int i = 0; i < 200; ++i)
        client.process();
    for (auto& thread : threads)
        thread.join();
    // With the threads joined no newer record can come, so this call can send one that is still
    // waiting.
    client.process();

    std::string last;
    while (auto frame = service.read(200)) {
        ASSERT_FALSE(frame->body.is_discarded());
        last = frame->body["args"]["activity"]["details"].get<std::string>();
        // Each read makes room in the socket; process() then gives the client a chance to send
        // what had not fitted.
        client.process();
    }
    EXPECT_TRUE(last == "0-199" || last == "1-199" || last == "2-199" || last == "3-199") << last;
}

// While process() reads and parses a flood from the service, the game thread's presence()
// does not wait for it: process is held, by a latch, right after its parse, and presence()
// must return (the deadlock guard below only ends a failing test; it measures nothing).
TEST_F(DiscordRpcTest, PresenceDoesNotWaitForAReadInProgress) {
    // parsed tells the test that process() has reached the hook, and release keeps it there until
    // the test has seen whether presence() returns.
    std::latch parsed(1), release(1);
    DiscordRpc::Options o = options();
    // The hook is already in place for the handshake, where it must pass straight through:
    // process() then runs on the test thread, and nobody would be left to release it.
    bool hold = false;
    o.afterRead = [&] {
        if (!hold) return;
        parsed.count_down();
        release.wait();
    };
    client.start(o);
    ASSERT_TRUE(service.accept());
    ASSERT_TRUE(service.readOpcode(DiscordFrameReader::HANDSHAKE));
    service.sendReady();
    client.process();
    ASSERT_EQ(events, std::vector<std::string>{"ready"});
    events.clear();

    // About 60000 bytes stay under the 64 KiB bound, so these are valid frames, and their event is
    // one the client ignores.
    const std::string big = R"({"evt":"X","data":")" + std::string(60000, 'x') + "\"}";
    for (int i = 0; i < 2; ++i) // what the socket holds without a reader
        service.sendRaw(DiscordFrameReader::encode(DiscordFrameReader::FRAME, big));
    // Set before the thread is created, which makes the change visible to it without a lock.
    hold = true;
    std::thread reader([&] { client.process(); });
    parsed.wait();
    auto sent = std::async(std::launch::async, [&] {
        DiscordPresence next = menus();
        next.details = "sent during the read";
        client.presence(next);
    });
    // Only stored here, not asserted: the held thread must first be released and joined, because
    // destroying a running std::thread ends the whole program.
    const bool returned = sent.wait_for(std::chrono::minutes(3)) == std::future_status::ready;
    release.count_down();
    reader.join();
    sent.wait();
    EXPECT_TRUE(returned) << "presence() waited for process()";
    auto frame = service.readOpcode(DiscordFrameReader::FRAME);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->body["args"]["activity"]["details"], "sent during the read");
    EXPECT_TRUE(events.empty());
}

// A listener that accepts and never answers the handshake (a stuck or foreign program on the
// first socket) is left once the deadline passes, for the next socket.
TEST_F(DiscordRpcTest, ASilentPeerIsLeftAtTheHandshakeDeadlineForTheNextSocket) {
    testsupport::TempDir silentFolder;
    const std::string path = silentFolder.path().string() + "/discord-ipc-0";
    const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, as the copy below also takes the terminating zero.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Nobody ever calls accept() on this socket. The kernel completes connections into the backlog
    // by itself, so the client's connect succeeds and it then waits for an answer that never
    // comes.
    ASSERT_EQ(::listen(silent, 4), 0);

    // The silent folder comes first, so the client reaches the real service only by giving up on
    // the other.
    client.start(options({silentFolder.path().string(), service.folder()}));
    client.process();
    EXPECT_FALSE(service.connectionPending(50)) << "the first socket took the connection";
    // The connection was made at clock 0, so at handshakeMs - 1 it must still be held.
    clock += DiscordRpc::handshakeMs - 1;
    client.process();
    EXPECT_FALSE(service.connectionPending(50));
    EXPECT_TRUE(events.empty());

    clock += 1;
    // This single call has to drop the silent peer and go on to the next socket; clock is not
    // moved again in between.
    client.process();
    ASSERT_TRUE(service.accept());
    ASSERT_TRUE(service.readOpcode(DiscordFrameReader::HANDSHAKE));
    // The disconnection is reported even though this peer never became ready.
    EXPECT_EQ(events, std::vector<std::string>{"disconnected 1 Handshake timed out"});
    events.clear();
    service.sendReady();
    client.process();
    EXPECT_EQ(events, std::vector<std::string>{"ready"});
    ::close(silent);
}

// The service refuses a whole record with a text over 128 bytes (and then the client would
// send it again after every reconnection): each text is cut to 128 bytes, never inside a
// character.
TEST_F(DiscordRpcTest, TextsAreCutTo128BytesOnACharacterBoundary) {
    struct Case {
        const char* name;
        std::string text;
        std::string sent;
    };
    const std::string a128(128, 'a');
    // In the third case the character would take bytes 128 and 129, so it is dropped whole and 127
    // bytes remain. In the fourth it takes bytes 125 to 128 and just fits, so only the "z" is
    // lost.
    const Case cases[] = {
        {"128 bytes stay", a128, a128},
        {"450 KB", std::string(450000, 'b'), std::string(128, 'b')},
        {"a two-byte character across the edge", std::string(127, 'c') + "\xc3\xa9" + "z",
         std::string(127, 'c')},
        {"a four-byte character ending at the edge", std::string(124, 'd') + "\xf0\x9f\x8e\xb5" + "z",
         std::string(124, 'd') + "\xf0\x9f\x8e\xb5"},
    };
    startReady();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiscordPresence record = menus();
        // The same text goes into three fields, so a cut missing from one of them is noticed.
        record.details = c.text;
        record.state = c.text;
        record.largeImageText = c.text;
        client.presence(record);
        auto frame = service.read();
        ASSERT_TRUE(frame);
        const auto& activity = frame->body["args"]["activity"];
        EXPECT_EQ(activity["details"], c.sent);
        EXPECT_EQ(activity["state"], c.sent);
        EXPECT_EQ(activity["assets"]["large_text"], c.sent);
    }
}
