// Sections: file addresses, the portal, helper programs, the system dialog, dialogs in
// progress and their delivery on the game thread.

#include "platform/app/FileDialog.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

// Turns a request to save a file into one answer, delivered on the game thread. save() registers a
// dialog and starts a worker, which tries the desktop portal, then zenity, then kdialog; an empty
// optional from one step means "try the next", while an answer, even a failure, ends the search.
// Worker and dialog share only a small state block holding the answer and the cancel flag.
// pumpCompletions() later finds finished blocks and calls the listeners, so the registry of open
// dialogs is touched without a lock and must stay on the game thread.
extern char** environ;

namespace app {

namespace {

// The steady clock keeps deadlines right when the system's wall clock is set forward or back.
double dialogNowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// 0, NaN and anything past the longest wait are clamped, so no wait is endless.
double dialogWaitMs(double ms) {
    // Written as a negated test because every comparison with NaN is false: NaN lands here with 0
    // and negative values, and the deadline is then already reached.
    if (!(ms > 0)) return 0;
    return std::min(ms, FileDialog::kAnswerTimeoutMs);
}

// What a user-facing message shows of outside text.
std::string shortPrefix(const std::string& text) {
    std::string shown = text.substr(0, 60);
    // The cast matters where plain char is signed: bytes of UTF-8 text from 0x80 up would be
    // negative and turn into '?' along with the control characters.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    return shown;
}

// Gives 0 to 15, or -1 for anything that is not a hex digit, which the caller uses to reject a
// broken escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// ---- file addresses

std::optional<std::string> FileDialog::pathFromFileUri(const std::string& uri) {
    static const std::string scheme = "file://";
    if (uri.size() > 16384 || uri.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
    const size_t slash = uri.find('/', scheme.size());
    if (slash == std::string::npos) return std::nullopt;
    const std::string host = uri.substr(scheme.size(), slash - scheme.size());
    // Another host name means a file on another machine, which has no local path.
    if (!host.empty() && host != "localhost") return std::nullopt;
    std::string path;
    for (size_t i = slash; i < uri.size(); ++i) {
        const char c = uri[i];
        // A query or fragment has no place in a file's address: the file meant is unclear.
        if (c == '?' || c == '#') return std::nullopt;
        if (c == '\0') return std::nullopt; // no file's path holds one, written or escaped
        if (c != '%') {
            path += c;
            continue;
        }
        // An escape cut short by the end of the text, such as a final "%2", gives -1 and rejects
        // the whole address, so neither uri[i + 1] nor uri[i + 2] is read past the end.
        const int high = i + 2 < uri.size() ? hexValue(uri[i + 1]) : -1;
        const int low = i + 2 < uri.size() ? hexValue(uri[i + 2]) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
        // "%2F" gives 2 * 16 + 15 = 47, a slash. Skipping both digits decodes each escape once
        // only: "%2541" becomes "%41" and is not decoded again.
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return path;
}

// ---- the portal

namespace {

// Flushing before the close sends what is still queued; askPortal relies on this for the Close
// call it queues just before it returns on a cancel.
struct BusCloser {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusCloser>;

// Dropping the slot ends the signal subscription, after which onResponse is no longer called
// through it.
struct SlotCloser {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using SlotPtr = std::unique_ptr<sd_bus_slot, SlotCloser>;

struct MessageCloser {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageCloser>;

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
// Ten seconds, in microseconds. It bounds only the portal's reply to the method call; the user's
// choice comes later as a signal and has its own, longer deadline.
constexpr uint64_t kCallTimeoutUs = 10'000'000;

// Filled by onResponse through a raw pointer, so it must outlive the slot that carries that
// pointer.
struct PortalResponse {
    bool answered = false;
    std::optional<FileDialogAnswer> answer;
};

// Code 0 is a choice, 1 a cancel by the user, anything else a failure. Only the first address
// counts, and it must convert to a local path.
FileDialogAnswer answerFromResponse(uint32_t code, const std::vector<std::string>& uris) {
    if (code == 1) return FileDialogAnswer::cancelled();
    if (code != 0)
        return FileDialogAnswer::failed("the desktop's dialog failed (" + std::to_string(code) + ")");
    if (uris.empty()) return FileDialogAnswer::failed("the desktop's dialog chose no file");
    const std::optional<std::string> path = FileDialog::pathFromFileUri(uris.front());
    if (!path) return FileDialogAnswer::failed("not a local file: " + shortPrefix(uris.front()));
    return FileDialogAnswer::chosen(*path);
}

// The Response signal: a code and a dictionary whose "uris" holds the chosen addresses.
int onResponse(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* response = static_cast<PortalResponse*>(userdata);
    uint32_t code = 2;
    std::vector<std::string> uris;
    // Once a read fails, the position in the message can no longer be relied on, so this flag ends
    // the walk and the answer becomes a failure instead of a half-read list.
    bool readable =
        sd_bus_message_read(m, "u", &code) >= 0 && sd_bus_message_enter_container(m, 'a', "{sv}") >= 0;
    while (readable) {
        const int entered = sd_bus_message_enter_container(m, 'e', "sv");
        // Zero is the normal end of the dictionary; a negative value is an error, and only that
        // makes the message unreadable.
        if (entered <= 0) {
            readable = entered == 0;
            break;
        }
        const char* key = nullptr;
        if (sd_bus_message_read(m, "s", &key) < 0) {
            readable = false;
            break;
        }
        // An entry with another key, or a "uris" value that is not a string array, falls to the
        // skip below. The value has to be consumed either way, or the entry could not be left.
        if (std::strcmp(key, "uris") == 0 && sd_bus_message_enter_container(m, 'v', "as") > 0) {
            char** list = nullptr;
            if (sd_bus_message_read_strv(m, &list) >= 0 && list) {
                // The list and each string in it belong to the caller once read, so every string
                // is freed after its copy and the array last.
                for (char** it = list; *it; ++it) {
                    uris.emplace_back(*it);
                    free(*it);
                }
                free(list);
            }
            sd_bus_message_exit_container(m);
        } else if (sd_bus_message_skip(m, "v") < 0) {
            readable = false;
            break;
        }
        sd_bus_message_exit_container(m);
    }
    // Set even for an unreadable message, as this flag is what ends askPortal's wait.
    response->answered = true;
    response->answer = readable ? answerFromResponse(code, uris)
                                : FileDialogAnswer::failed("the desktop's dialog sent an unreadable answer");
    return 0;
}

// Writes one {key, variant} entry into the dictionary the caller has open. The value pointer
// follows sd-bus's rule for basic types: for 's' it is the character pointer itself, for 'b' it
// points to an int. The first negative result skips the remaining steps and is returned.
int appendOption(sd_bus_message* m, const char* key, char type, const void* value) {
    const char signature[2] = {type, '\0'};
    int r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append_basic(m, 's', key);
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', signature);
    if (r >= 0) r = sd_bus_message_append_basic(m, type, value);
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

// Returns a connected bus, or null with the reason in whyNone if the caller wants one. An empty
// address selects the user's session bus.
BusPtr openBus(const std::string& address, std::string* whyNone) {
    sd_bus* bus = nullptr;
    int r;
    if (address.empty()) {
        r = sd_bus_open_user(&bus);
    } else {
        r = sd_bus_new(&bus);
        if (r >= 0) r = sd_bus_set_address(bus, address.c_str());
        // Makes the connection register with the bus daemon on start; that gives it the unique
        // name askPortal builds the request path from.
        if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
        if (r >= 0) r = sd_bus_start(bus);
    }
    if (r < 0) {
        // A bus that was created but failed to start is still owned here, since no BusPtr has
        // taken it yet.
        if (bus) sd_bus_unref(bus);
        if (whyNone) *whyNone = std::string("no session bus (") + std::strerror(-r) + ")";
        return nullptr;
    }
    return BusPtr(bus);
}

// Atomic because each dialog runs on a worker of its own, and two of them may ask for a token at
// once.
std::atomic<unsigned> nextToken{1};

} // namespace

// An empty result lets the caller try a helper program, so it is returned only up to the point
// where the portal has accepted the call. After that a dialog may be on the screen, and each way
// out gives an answer, lest a second dialog open beside it.
std::optional<FileDialogAnswer> FileDialog::askPortal(const std::string& busAddress,
                                                      const std::string& proposedName,
                                                      const std::atomic<bool>& cancelled,
                                                      double answerTimeoutMs, std::string* whyNone) {
    BusPtr bus = openBus(busAddress, whyNone);
    if (!bus) return std::nullopt;
    const char* unique = nullptr;
    if (sd_bus_get_unique_name(bus.get(), &unique) < 0 || !unique || unique[0] != ':') return std::nullopt;
    // The portal names the request after the caller's bus name and the token, so the
    // Response can be listened for before the call that could answer at once.
    std::string sender = unique + 1;
    // A unique name such as ":1.42" loses its colon above and becomes "1_42" here, because a dot
    // is not allowed in an object path.
    std::replace(sender.begin(), sender.end(), '.', '_');
    const std::string token = "tuvolo" + std::to_string(nextToken.fetch_add(1));
    std::string requestPath = std::string(kPortalPath) + "/request/" + sender + "/" + token;

    // Declared after the bus and before the slot on purpose: locals are destroyed in reverse, so
    // the subscription ends first, then the response it writes to, and the bus last.
    PortalResponse response;
    sd_bus_slot* rawSlot = nullptr;
    if (sd_bus_match_signal(bus.get(), &rawSlot, nullptr, requestPath.c_str(),
                            "org.freedesktop.portal.Request", "Response", onResponse, &response) < 0)
        return std::nullopt;
    SlotPtr slot(rawSlot);

    sd_bus_message* rawCall = nullptr;
    int r = sd_bus_message_new_method_call(bus.get(), &rawCall, kPortalName, kPortalPath,
                                           "org.freedesktop.portal.FileChooser", "SaveFile");
    MessagePtr call(rawCall);
    if (r >= 0) r = sd_bus_message_append(call.get(), "ss", "", "Save");
    if (r >= 0) r = sd_bus_message_open_container(call.get(), 'a', "{sv}");
    // An int and not a bool, because sd-bus reads a boolean argument through an int pointer.
    const int modal = 1;
    if (r >= 0) r = appendOption(call.get(), "handle_token", 's', token.c_str());
    if (r >= 0) r = appendOption(call.get(), "current_name", 's', proposedName.c_str());
    if (r >= 0) r = appendOption(call.get(), "modal", 'b', &modal);
    if (r >= 0) r = sd_bus_message_close_container(call.get());
    if (r < 0) return FileDialogAnswer::failed(std::string("cannot ask the desktop: ") + std::strerror(-r));

    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* rawReply = nullptr;
    r = sd_bus_call(bus.get(), call.get(), kCallTimeoutUs, &error, &rawReply);
    MessagePtr reply(rawReply);
    if (r < 0) {
        // error.name is set when an error reply was received or made for the call; otherwise the
        // negative errno in r tells the reason.
        if (whyNone)
            *whyNone =
                std::string("no desktop portal (") + (error.name ? error.name : std::strerror(-r)) + ")";
        sd_bus_error_free(&error);
        return std::nullopt;
    }
    const char* handle = nullptr;
    if (sd_bus_message_read(reply.get(), "o", &handle) >= 0 && handle && requestPath != handle) {
        // An older portal picks its own request path: listen there instead.
        requestPath = handle;
        rawSlot = nullptr;
        if (sd_bus_match_signal(bus.get(), &rawSlot, nullptr, requestPath.c_str(),
                                "org.freedesktop.portal.Request", "Response", onResponse, &response) < 0)
            return FileDialogAnswer::failed("cannot hear the desktop's answer");
        // Replacing the slot also drops the subscription on the path that was guessed.
        slot.reset(rawSlot);
    }

    const double deadline = dialogNowMs() + dialogWaitMs(answerTimeoutMs);
    while (!response.answered) {
        if (cancelled.load()) {
            // Asks the portal to take its dialog off the screen. No callback is given because
            // nobody waits for the reply; the call leaves when the bus is flushed on return.
            sd_bus_call_method_async(bus.get(), nullptr, kPortalName, requestPath.c_str(),
                                     "org.freedesktop.portal.Request", "Close", nullptr, nullptr, "");
            return FileDialogAnswer::cancelled();
        }
        // This is where onResponse runs and sets response.answered. A positive result means
        // something was handled and more may be queued, so the loop goes round without sleeping;
        // the deadline is looked at only when the queue is empty.
        r = sd_bus_process(bus.get(), nullptr);
        if (r < 0) return FileDialogAnswer::failed("the desktop's dialog went away");
        if (r > 0) continue;
        if (dialogNowMs() >= deadline)
            return FileDialogAnswer::failed("no answer from the desktop's dialog in time");
        // At most 50 ms, given in microseconds, so a cancel is noticed soon even when the bus
        // stays silent.
        sd_bus_wait(bus.get(), 50'000);
    }
    return response.answer;
}

// ---- helper programs

namespace {

// In bytes. An answer of exactly 4096 bytes still passes; one more ends the helper.
constexpr size_t kMaxHelperOutput = 4096;

// Ends our own child: asked first, then forced.
int stopChild(pid_t pid) {
    // The loop below gives the child about a second (100 waits of 10 ms) to end by itself. Each
    // path goes through a successful waitpid or the final blocking one, so that no zombie stays
    // behind.
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        usleep(10'000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return status;
}

} // namespace

// Runs the program with its standard output on a pipe, reads until that pipe closes, then collects
// the exit status. Output and status are judged together only at the end, and both waits share one
// deadline.
std::optional<FileDialogAnswer> FileDialog::askHelper(const std::vector<std::string>& argv,
                                                      const std::atomic<bool>& cancelled,
                                                      double answerTimeoutMs) {
    if (argv.empty()) return std::nullopt;
    int pipeFds[2];
    // Close-on-exec keeps both ends out of any child started meanwhile by another thread. The dup2
    // below makes a copy without that flag, so the helper holds just its standard output.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return FileDialogAnswer::failed(std::string("cannot start the dialog: ") + std::strerror(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A child inherits the blocked signals of the thread that starts it. An empty mask lets the
    // helper receive the SIGTERM that stopChild sends.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so SIGPIPE is set back to its default for the
    // helper in case this process ignores it.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    // The pointers lead into argv's own strings, which outlive the spawn call; the list must end
    // in a null pointer.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent's write end has to go: while it is open, read would never report the end of the
    // output.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        // The spawn call returns the error number itself and leaves errno out of it. A program
        // that is missing or may not be run counts as not there, so the caller tries the next one.
        if (spawned == ENOENT || spawned == EACCES) return std::nullopt;
        return FileDialogAnswer::failed("cannot start " + argv[0] + ": " + std::strerror(spawned));
    }

    std::string output;
    std::optional<FileDialogAnswer> early;
    const double deadline = dialogNowMs() + dialogWaitMs(answerTimeoutMs);
    for (;;) {
        if (cancelled.load()) {
            early = FileDialogAnswer::cancelled();
            break;
        }
        if (dialogNowMs() >= deadline) {
            early = FileDialogAnswer::failed("no answer from " + argv[0] + " in time");
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        // The 50 ms slice bounds how long a cancel or the deadline can go unnoticed. A closed pipe
        // also wakes the poll, and the read then returns 0.
        const int ready = poll(&p, 1, 50);
        if (ready < 0 && errno != EINTR) {
            early = FileDialogAnswer::failed(std::string("cannot read the dialog's answer: ") +
                                             std::strerror(errno));
            break;
        }
        if (ready <= 0) continue;
        char buffer[1024];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break; // the answer is complete
        output.append(buffer, size_t(n));
        if (output.size() > kMaxHelperOutput) {
            early = FileDialogAnswer::failed("the answer of " + argv[0] + " is longer than 4 KiB");
            break;
        }
    }
    close(pipeFds[0]);

    int status = 0;
    if (early) {
        // Each early end leaves the child possibly still running, so it is stopped and reaped
        // before the answer goes back.
        stopChild(pid);
        return early;
    }
    // Its output is closed; the program is ending. Waiting stays bounded all the same.
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR)
            return FileDialogAnswer::failed(std::string("lost the dialog: ") + std::strerror(errno));
        if (cancelled.load() || dialogNowMs() >= deadline) {
            stopChild(pid);
            return cancelled.load() ? FileDialogAnswer::cancelled()
                                    : FileDialogAnswer::failed("no answer from " + argv[0] + " in time");
        }
        usleep(10'000);
    }
    if (!WIFEXITED(status)) return FileDialogAnswer::failed(argv[0] + " ended abnormally");
    const int code = WEXITSTATUS(status);
    if (code == 1) return FileDialogAnswer::cancelled();
    if (code != 0) return FileDialogAnswer::failed(argv[0] + " ended with status " + std::to_string(code));
    // Removes just the one newline the program adds after the path; a file name may itself end in
    // a newline, and any further one is kept.
    if (!output.empty() && output.back() == '\n') output.pop_back();
    if (output.empty() || output.front() != '/' || output.find('\0') != std::string::npos)
        return FileDialogAnswer::failed("not a local file: " + shortPrefix(output));
    return FileDialogAnswer::chosen(output);
}

// ---- the system dialog

FileDialogAnswer FileDialog::askSystem(const std::string& busAddress, const std::string& proposedName,
                                       const std::atomic<bool>& cancelled, double answerTimeoutMs) {
    std::string whyNoPortal = "no desktop portal";
    // A cancel or failure from the portal is an answer too and returns here; the user is not asked
    // again by another program.
    if (auto answer = askPortal(busAddress, proposedName, cancelled, answerTimeoutMs, &whyNoPortal))
        return *answer;
    if (auto answer = askHelper(
            {"zenity", "--file-selection", "--save", "--confirm-overwrite", "--filename=" + proposedName},
            cancelled, answerTimeoutMs))
        return *answer;
    // kdialog reads a start path; an absolute one cannot pass for an option.
    const char* home = std::getenv("HOME");
    // With HOME=/home/u and the name a.txt this gives /home/u/a.txt; with HOME unset or relative
    // it gives ./a.txt.
    const std::string start =
        (home && home[0] == '/' ? std::string(home) : std::string(".")) + "/" + proposedName;
    if (auto answer = askHelper({"kdialog", "--getsavefilename", start}, cancelled, answerTimeoutMs))
        return *answer;
    // Marks the failure with noDialog, which tells a desktop without any dialog from a dialog that
    // went wrong.
    return FileDialogAnswer::unavailable("no file dialog: " + whyNoPortal + ", no zenity or kdialog");
}

// ---- dialogs in progress

struct FileDialog::Shared {
    // Guards finished and answer, which the worker writes and the game thread reads. The cancel
    // flag is atomic instead, so that polling loops can read it without the lock.
    std::mutex mutex;
    bool finished = false;
    FileDialogAnswer answer;
    std::atomic<bool> cancelled{false};

    void give(FileDialogAnswer a) {
        std::lock_guard<std::mutex> lock(mutex);
        // The first answer wins; a later one is dropped, even after the first has been delivered,
        // because finished is never cleared.
        if (finished) return;
        answer = std::move(a);
        finished = true;
    }
};

namespace {

// The list keeps each open dialog alive even if the caller of save() drops its pointer. It is
// allocated and never deleted, so no dialog is destroyed, and no worker joined, by static
// destruction at exit.
std::vector<std::shared_ptr<FileDialog>>& openDialogs() {
    static auto* dialogs = new std::vector<std::shared_ptr<FileDialog>>();
    return *dialogs;
}

FileDialog::Opener& dialogReplacement() {
    static FileDialog::Opener opener;
    return opener;
}

} // namespace

FileDialog::Opener setFileDialog(FileDialog::Opener opener) {
    // Moved out before the new opener goes in, so the caller can hand the result back later to
    // restore it.
    FileDialog::Opener previous = std::move(dialogReplacement());
    dialogReplacement() = std::move(opener);
    return previous;
}

std::shared_ptr<FileDialog> FileDialog::save(const std::string& proposedName, Done done) {
    auto dialog = std::make_shared<FileDialog>();
    dialog->shared_ = std::make_shared<Shared>();
    dialog->done_ = std::move(done);
    dialog->pending_ = true;
    // Registered before anything can answer. An opener may answer inside its own call, and that
    // only marks the state; done still waits for the next pumpCompletions().
    openDialogs().push_back(dialog);
    // The answer function holds the state only, never the dialog: a late answer is dropped.
    Answer answer = [weak = std::weak_ptr<Shared>(dialog->shared_)](FileDialogAnswer a) {
        if (auto shared = weak.lock()) shared->give(std::move(a));
    };
    // A copy, so the opener stays valid while it runs even if it calls setFileDialog itself.
    if (Opener opener = dialogReplacement()) {
        opener(proposedName, std::move(answer));
        return dialog;
    }
    try {
        // The worker holds the shared state but not the dialog. If it held the dialog, the last
        // reference could drop on the worker, and the destructor would try to join its own thread.
        dialog->worker_ = std::thread([shared = dialog->shared_, proposedName] {
            shared->give(askSystem("", proposedName, shared->cancelled, kAnswerTimeoutMs));
        });
    } catch (const std::system_error& e) {
        // Thread creation throws when the system has no room for another. The failure takes the
        // usual road through the state, so done is not called from inside save().
        dialog->shared_->give(FileDialogAnswer::failed(std::string("cannot open the dialog: ") + e.what()));
    }
    return dialog;
}

FileDialog::~FileDialog() {
    if (shared_) shared_->cancelled.store(true);
    // A cancelled worker notices within its poll slice and ends its child process.
    if (worker_.joinable()) worker_.join();
}

// The caller must hold a reference of its own: erasing the entry may drop the registry's last one
// and destroy this object. That is why the erase comes last and no member is touched after it.
void FileDialog::release() {
    pending_ = false;
    done_ = nullptr;
    shared_->cancelled.store(true);
    auto& list = openDialogs();
    std::erase_if(list, [this](const std::shared_ptr<FileDialog>& d) { return d.get() == this; });
}

void FileDialog::cancel() {
    if (!pending_) return;
    // The registry may hold the last reference.
    std::shared_ptr<FileDialog> keep;
    for (const auto& d : openDialogs())
        if (d.get() == this) keep = d;
    // When keep holds the last reference, leaving this function runs the destructor, which waits
    // here for the worker to end.
    release();
}

size_t FileDialog::open() {
    return openDialogs().size();
}

void FileDialog::pumpCompletions() {
    // Collected first because a listener may open or cancel dialogs, which changes the registry
    // and would upset a loop over it. The copies also keep each dialog alive through its own
    // release().
    std::vector<std::shared_ptr<FileDialog>> due;
    for (const auto& d : openDialogs()) {
        std::lock_guard<std::mutex> lock(d->shared_->mutex);
        if (d->shared_->finished) due.push_back(d);
    }
    for (const auto& d : due) {
        // An earlier answer's listener may have cancelled this one.
        if (!d->pending_) continue;
        FileDialogAnswer answer;
        {
            std::lock_guard<std::mutex> lock(d->shared_->mutex);
            answer = std::move(d->shared_->answer);
        }
        // The listener is taken out before release() clears it, and called after: by then
        // pending() is false, the registry no longer lists the dialog and no lock is held, so it
        // may open another dialog, which is answered in a later pump.
        Done done = std::move(d->done_);
        d->release();
        if (done) done(answer);
    }
}

} // namespace app
