// The save dialog: file addresses, the portal protocol against a fake portal on a private
// bus, the helper programs through a fake zenity first on the search path, and the hand-over
// of answers to the game thread.

#include "platform/app/FileDialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>

#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using app::FileDialog;
using app::FileDialogAnswer;
using Outcome = FileDialogAnswer::Outcome;

// Ten seconds in milliseconds, the deadline for questions that should be answered or cancelled
// well before it.
constexpr double kShortWaitMs = 10000;

// ---- a private bus and a fake portal on it

class PrivateBus {
public:
    // Starts the daemon and returns once it accepts connections or has failed to. Failures don't
    // throw: running() stays false and the test has to check it.
    PrivateBus() {
        const fs::path socket = dir_.path() / "bus";
        const fs::path config = dir_.path() / "bus.conf";
        // The stream is a temporary that closes at the end of this statement, so the configuration
        // is completely on disk before the daemon starts and reads it.
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type>"
            << "<listen>unix:path=" << socket.string() << "</listen><auth>EXTERNAL</auth>"
            << "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        const std::string configArg = "--config-file=" + config.string();
        // The daemon prints its address once it accepts connections: its socket file shows
        // before that (bound, not yet listening), and a loaded machine may sit in between.
        char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(configArg.c_str()),
                        const_cast<char*>("--nofork"), const_cast<char*>("--print-address=3"), nullptr};
        int ready[2];
        // Close-on-exec keeps both original pipe ends out of the daemon. It gets just the copy
        // made below as descriptor 3, because dup2 clears that flag on the copy, and 3 is the
        // number passed in --print-address.
        if (pipe2(ready, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
        // The process id is unspecified after a failed spawn, so it is set back to 0, which the
        // destructor reads as nothing to end.
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        // The parent's write end must go before the wait. With it open, a daemon that died early
        // would never cause an end of file, and the poll would last the whole minute.
        close(ready[1]);
        // A minute at most: a daemon that never says it is ready fails the test, not holds it.
        pollfd wait{ready[0], POLLIN, 0};
        char byte = 0;
        // One byte is enough, since the address is already known from the configuration. If the
        // daemon exits without printing, poll still returns 1 for the hang-up, but read gives 0
        // and the bus counts as not running.
        listening_ = pid_ && poll(&wait, 1, 60'000) == 1 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        address_ = "unix:path=" + socket.string();
    }
    // Reaps the daemon before the members are destroyed, so the folder with its socket and
    // configuration outlives the process that uses them.
    ~PrivateBus() {
        if (!pid_) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    bool running() const { return listening_; }
    const std::string& address() const { return address_; }

private:
    testsupport::TempDir dir_;
    pid_t pid_ = 0;
    bool listening_ = false;
    std::string address_;
};

// Answers SaveFile calls on its own thread. The bus connection belongs to the constructor until
// that thread starts, to the thread until it is joined, and then to the destructor; the mutex
// covers just the preset answer and the recorded calls.
class FakePortal {
public:
    struct Call {
        std::string token, name;
        bool modal = false;
    };

    explicit FakePortal(const std::string& address) {
        sd_bus_new(&bus_);
        sd_bus_set_address(bus_, address.c_str());
        // Marks the peer as a message bus, so that starting the connection includes the Hello call
        // that earns a unique name. Without it the portal name could not be requested.
        sd_bus_set_bus_client(bus_, 1);
        // The steps stop at the first failure. All of them finish before the constructor returns,
        // so a caller that sees ok() can already reach the portal by name.
        ok_ = sd_bus_start(bus_) >= 0 &&
              sd_bus_request_name(bus_, "org.freedesktop.portal.Desktop", 0) >= 0 &&
              sd_bus_add_object(bus_, nullptr, "/org/freedesktop/portal/desktop", onCall, this) >= 0;
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                // A positive result means some work was done and more may be queued, so it goes
                // round again at once and waits when the queue is empty.
                if (sd_bus_process(bus_, nullptr) > 0) continue;
                // The limit is in microseconds: 20 ms, which is also about how long the destructor
                // may wait for the thread to see stop_.
                sd_bus_wait(bus_, 20'000);
            }
        });
    }
    ~FakePortal() {
        stop_.store(true);
        thread_.join();
        sd_bus_flush_close_unref(bus_);
    }
    bool ok() const { return ok_; }

    // Sets the answer for the calls that follow, until it is set again. An empty uri stands for a
    // response with no "uris" entry at all.
    void answerWith(uint32_t code, std::string uri) {
        std::lock_guard<std::mutex> lock(mutex_);
        code_ = code;
        uri_ = std::move(uri);
    }
    std::vector<Call> calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    sd_bus* bus_ = nullptr;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    uint32_t code_ = 0;
    std::string uri_;
    std::vector<Call> calls_;

    static int onCall(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* self = static_cast<FakePortal*>(userdata);
        // Returning 0 tells sd-bus that the message was not handled here, so it goes on to its
        // other handlers.
        if (!sd_bus_message_is_method_call(m, "org.freedesktop.portal.FileChooser", "SaveFile")) return 0;
        const char* parent = nullptr;
        const char* title = nullptr;
        sd_bus_message_read(m, "ss", &parent, &title);
        Call call;
        sd_bus_message_enter_container(m, 'a', "{sv}");
        // Entering yields 0 at the end of the array, which ends the loop. Each entry is a string
        // key with a variant value, and the options may come in any order.
        while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
            const char* key = nullptr;
            sd_bus_message_read(m, "s", &key);
            const std::string name = key;
            if (name == "handle_token" || name == "current_name") {
                const char* value = nullptr;
                sd_bus_message_read(m, "v", "s", &value);
                (name == "handle_token" ? call.token : call.name) = value;
            } else if (name == "modal") {
                int modal = 0;
                sd_bus_message_read(m, "v", "b", &modal);
                call.modal = modal != 0;
            } else {
                // An unknown option's value still has to be consumed: an entry with unread content
                // cannot be exited, and the walk through the array would get stuck.
                sd_bus_message_skip(m, "v");
            }
            sd_bus_message_exit_container(m);
        }
        // Builds the request path by the portal's convention, from the caller's unique name and
        // its token. For sender ":1.42" and token "t", the colon is dropped and the dot replaced,
        // giving ".../request/1_42/t". The caller can work out the same path, so a differing one
        // would leave it waiting for a signal it doesn't match.
        std::string sender = sd_bus_message_get_sender(m) + 1;
        std::replace(sender.begin(), sender.end(), '.', '_');
        const std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + call.token;
        uint32_t code;
        std::string uri;
        {
            // The call is recorded before any reply goes out, so a test that has its answer also
            // finds the call in calls(). The answer is copied so that the lock is not held while
            // sending.
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->calls_.push_back(call);
            code = self->code_;
            uri = self->uri_;
        }
        sd_bus_reply_method_return(m, "o", path.c_str());
        // The number after the code is the count of dictionary entries: 0 for an empty result, or
        // 1 for "uris" holding an array of one string.
        if (uri.empty())
            sd_bus_emit_signal(self->bus_, path.c_str(), "org.freedesktop.portal.Request", "Response",
                               "ua{sv}", code, 0);
        else
            sd_bus_emit_signal(self->bus_, path.c_str(), "org.freedesktop.portal.Request", "Response",
                               "ua{sv}", code, 1, "uris", "as", 1, uri.c_str());
        return 1;
    }
};

// ---- a fake helper program first on the search path

class FakeHelpers {
public:
    FakeHelpers() {
        const char* path = std::getenv("PATH");
        saved_ = path ? path : "";
        // Replaces the search path instead of extending it, so an installed zenity or kdialog
        // can't be found. The scripts therefore need shell built-ins or absolute paths.
        setenv("PATH", dir_.path().c_str(), 1);
    }
    ~FakeHelpers() { setenv("PATH", saved_.c_str(), 1); }

    // A program of that name running the shell script body; its arguments land, NUL
    // separated, in arguments().
    void install(const std::string& name, const std::string& body) {
        const fs::path program = dir_.path() / name;
        // The temporary stream closes at the end of the statement. That matters beyond flushing,
        // as Linux refuses to execute a file that is still open for writing.
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << (dir_.path() / "args").string()
                               << "'\n"
                               << body << "\n";
        fs::permissions(program, fs::perms::owner_all);
    }
    // Reads the arguments of the latest run, as each run overwrites the file. NUL can't occur
    // inside an argument, so spaces, line breaks and empty arguments come back unchanged.
    std::vector<std::string> arguments() const {
        const std::string all = testsupport::slurp(dir_.path() / "args");
        std::vector<std::string> out;
        size_t start = 0;
        for (size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
            out.push_back(all.substr(start, end - start));
        return out;
    }
    const fs::path& dir() const { return dir_.path(); }

private:
    testsupport::TempDir dir_;
    std::string saved_;
};

// No socket can be at this path, so connecting fails and askSystem has to go on to the helper
// programs.
const std::string kNoBus = "unix:path=/nonexistent/tuvolo-no-bus";

} // namespace

// Escapes are decoded once, so "100%25.json" becomes "100%.json". Refused are other hosts and
// schemes, a NUL whether escaped or raw, broken escapes, a query and an empty path. The raw NUL
// case passes its length, 20, because the literal would otherwise end at the NUL.
TEST(FileDialog, FileAddressesToPaths) {
    const struct {
        std::string uri;
        std::optional<std::string> path;
    } cases[] = {
        {"file:///home/me/dad%20duel.json", "/home/me/dad duel.json"},
        {"file://localhost/tmp/a.json", "/tmp/a.json"},
        {"file:///tmp/caf%C3%A9.json", "/tmp/caf\xC3\xA9.json"},
        {"file:///tmp/100%25.json", "/tmp/100%.json"},
        {"file://server/share/a.json", std::nullopt},
        {"https://example.org/a.json", std::nullopt},
        {"file:///tmp/a%00b.json", std::nullopt},
        {std::string("file:///tmp/a\0b.json", 20), std::nullopt},
        {"file:///tmp/a%2", std::nullopt},
        {"file:///tmp/a%zz", std::nullopt},
        {"file:///tmp/a.json?x=1", std::nullopt},
        {"file://", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileDialog::pathFromFileUri(c.uri), c.path) << c.uri;
}

TEST(FileDialog, PortalProtocolOnAPrivateBus) {
    PrivateBus bus;
    ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
    std::atomic<bool> cancelled{false};
    // No portal on the bus yet: no answer, so the caller falls back to a helper.
    EXPECT_FALSE(FileDialog::askPortal(bus.address(), "x.json", cancelled, kShortWaitMs));

    // Declared after the bus, so it is destroyed first and disconnects while the daemon is still
    // running.
    FakePortal portal(bus.address());
    ASSERT_TRUE(portal.ok());
    const struct {
        uint32_t code;
        std::string uri;
        Outcome outcome;
        std::string path;
    } cases[] = {
        {0, "file:///tmp/my%20charts/dad%20duel.json", Outcome::Chosen, "/tmp/my charts/dad duel.json"},
        {1, "", Outcome::Cancelled, ""},
        {2, "", Outcome::Failed, ""},
        {0, "sftp://host/tmp/x.json", Outcome::Failed, ""},
        {0, "", Outcome::Failed, ""},
    };
    // Code 0 alone doesn't make a choice: with an sftp address or with no address the outcome is a
    // failure, which must carry an error text. Code 1 is a cancel, and code 2 a failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        portal.answerWith(c.code, c.uri);
        const auto answer = FileDialog::askPortal(bus.address(), "dad duel.json", cancelled, kShortWaitMs);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->outcome, c.outcome) << answer->error;
        EXPECT_EQ(answer->path, c.path);
        if (c.outcome == Outcome::Failed) {
            EXPECT_FALSE(answer->error.empty());
        }
    }
    const auto calls = portal.calls();
    // One call per case: the question asked before the portal existed left no record, and no case
    // asked twice.
    ASSERT_EQ(calls.size(), std::size(cases));
    EXPECT_EQ(calls[0].name, "dad duel.json");
    EXPECT_TRUE(calls[0].modal);
    EXPECT_FALSE(calls[0].token.empty());
    EXPECT_NE(calls[0].token, calls[1].token) << "every request has its own token";
}

TEST(FileDialog, HelperProgramsThroughTheSearchPath) {
    FakeHelpers helpers;
    std::atomic<bool> cancelled{false};
    const struct {
        const char* what;
        std::string proposal;
        std::string script;
        Outcome outcome;
        std::string path;
    } cases[] = {
        {"chosen", "dad duel.json", "printf '/tmp/my charts/dad duel.json\\n'", Outcome::Chosen,
         "/tmp/my charts/dad duel.json"},
        {"cancelled", "x.json", "exit 1", Outcome::Cancelled, ""},
        {"failed", "x.json", "exit 5", Outcome::Failed, ""},
        {"relative answer", "x.json", "printf 'x.json\\n'", Outcome::Failed, ""},
        {"an answer over 4 KiB", "x.json",
         "i=0; while [ $i -lt 600 ]; do printf '/123456789'; i=$((i+1)); done", Outcome::Failed, ""},
        {"a proposal like an option", "-rf.json", "printf '/tmp/-rf.json\\n'", Outcome::Chosen,
         "/tmp/-rf.json"},
        {"a proposal with a line break", "two\nlines.json", "printf '/tmp/a.json\\n'", Outcome::Chosen,
         "/tmp/a.json"},
    };
    // Exit status 1 counts as a cancel and 5 as a failure. The long answer is 600 times 10 bytes,
    // 6000 in all, and so over the 4096 limit although it starts like an absolute path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        helpers.install("zenity", c.script);
        const FileDialogAnswer answer = FileDialog::askSystem(kNoBus, c.proposal, cancelled, kShortWaitMs);
        EXPECT_EQ(answer.outcome, c.outcome) << answer.error;
        EXPECT_EQ(answer.path, c.path);
        // The proposal is joined to "--filename=" in a single argument, so "-rf.json" can't be
        // read as an option, and the line break must arrive unaltered.
        const std::vector<std::string> expected = {"--file-selection", "--save", "--confirm-overwrite",
                                                   "--filename=" + c.proposal};
        EXPECT_EQ(helpers.arguments(), expected);
    }

    // Without zenity, kdialog is asked, with a start path that cannot pass for an option.
    fs::remove(helpers.dir() / "zenity");
    helpers.install("kdialog", "printf '/tmp/k.json\\n'");
    const FileDialogAnswer answer = FileDialog::askSystem(kNoBus, "-k.json", cancelled, kShortWaitMs);
    EXPECT_EQ(answer.path, "/tmp/k.json");
    const std::vector<std::string> arguments = helpers.arguments();
    ASSERT_EQ(arguments.size(), 2u);
    EXPECT_EQ(arguments[0], "--getsavefilename");
    EXPECT_EQ(arguments[1].front(), '/');
    EXPECT_TRUE(arguments[1].ends_with("/-k.json"));

    // Neither program, no portal: a failure.
    fs::remove(helpers.dir() / "kdialog");
    const FileDialogAnswer none = FileDialog::askSystem(kNoBus, "x.json", cancelled, kShortWaitMs);
    EXPECT_EQ(none.outcome, Outcome::Failed);
    // rfind from position 0 matches just at the start, so this checks the prefix and leaves the
    // bus error inside the parentheses open.
    EXPECT_EQ(none.error.rfind("no file dialog: no session bus (", 0), 0u) << none.error;
}

TEST(FileDialog, ACancelledOrSlowHelperIsEnded) {
    // A helper that would not answer for ten minutes: only the cancel, then the deadline, ends
    // the wait, and the helper is ended with it. It notes its process id once it runs (its search
    // path is the fake helpers' folder alone).
    FakeHelpers helpers;
    const fs::path pidFile = helpers.dir() / "pid";
    // The id is written under another name and then moved, so whoever sees the file finds the
    // whole number in it. The exec keeps the shell's process id for sleep, which makes the noted
    // id that of the process to be ended.
    helpers.install("zenity", "echo $$ > '" + pidFile.string() + ".new' && /bin/mv '" + pidFile.string() +
                                  ".new' '" + pidFile.string() + "'\nexec /bin/sleep 600");
    const auto helperEnded = [&] {
        if (!fs::exists(pidFile)) return false;
        const pid_t pid = static_cast<pid_t>(std::stol(testsupport::slurp(pidFile)));
        return kill(pid, 0) != 0 && errno == ESRCH; // reaped, not merely killed
    };
    std::atomic<bool> cancelled{false};
    std::thread canceller([&] {
        // Cancelled while the helper runs, so the cancel meets a wait in progress.
        testsupport::waitFor([&] { return fs::exists(pidFile); }, [] {});
        cancelled.store(true);
    });
    const auto answer = FileDialog::askHelper({"zenity"}, cancelled, kShortWaitMs);
    // Joined before the assertion, which returns from the test on failure: destroying a thread
    // that is still joinable would terminate the program.
    canceller.join();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->outcome, Outcome::Cancelled) << answer->error;
    EXPECT_TRUE(helperEnded()) << "the cancelled helper runs on";

    // Removes the first helper's id, which would otherwise pass the check below in place of the
    // second helper's.
    fs::remove(pidFile);
    cancelled.store(false);
    // The cancel flag is clear again, so just the 100 ms deadline can end this wait, and the
    // outcome is a failure instead of a cancel.
    const auto late = FileDialog::askHelper({"zenity"}, cancelled, 100);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->outcome, Outcome::Failed);
    EXPECT_EQ(late->error, "no answer from zenity in time");
    // Ended at the deadline, perhaps before it could note its id.
    if (fs::exists(pidFile)) {
        EXPECT_TRUE(helperEnded()) << "the helper past its deadline runs on";
    }
}

TEST(FileDialog, AnswersReachTheGameThreadOnceFromThePump) {
    std::vector<FileDialog::Answer> open;
    std::vector<std::string> proposals;
    // Keeps the answer callbacks instead of showing a dialog. The lambda refers to this test's
    // local vectors, so it must be uninstalled before they go out of scope.
    app::setFileDialog([&](const std::string& proposal, FileDialog::Answer answer) {
        proposals.push_back(proposal);
        open.push_back(std::move(answer));
    });
    std::vector<std::string> delivered;
    const std::thread::id game = std::this_thread::get_id();
    auto first = FileDialog::save("a.json", [&](const FileDialogAnswer& a) {
        EXPECT_EQ(std::this_thread::get_id(), game);
        delivered.push_back(a.path);
    });
    auto second = FileDialog::save("b.json", [&](const FileDialogAnswer&) { delivered.push_back("second"); });
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(proposals, (std::vector<std::string>{"a.json", "b.json"}));

    // Answers from another thread and joins it, so the answer has certainly been given when the
    // next check finds nothing delivered.
    std::thread worker([&] { open[0](FileDialogAnswer::chosen("/tmp/a.json")); });
    worker.join();
    EXPECT_TRUE(delivered.empty()) << "nothing before the pump";
    // The cancel comes before the answer, so the later "/tmp/b.json" must not reach the second
    // callback.
    second->cancel();
    open[1](FileDialogAnswer::chosen("/tmp/b.json"));
    FileDialog::pumpCompletions();
    // A second answer to a request already delivered must be dropped, so the list below still
    // holds one path after another pump.
    open[0](FileDialogAnswer::chosen("/tmp/again.json"));
    FileDialog::pumpCompletions();
    EXPECT_EQ(delivered, (std::vector<std::string>{"/tmp/a.json"}));
    EXPECT_FALSE(first->pending());
    EXPECT_EQ(FileDialog::open(), 0u);
    app::setFileDialog(nullptr);
}
