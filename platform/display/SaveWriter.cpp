#include "platform/display/SaveWriter.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/AtomicWrite.h"
#include "runtime/Error.h"
#include "runtime/RepeatTrace.h"

namespace display {

namespace fs = std::filesystem;

namespace {
// The process ends soon: writes not begun go without a sync, and one under way stops syncing.
std::atomic<bool> closingNow{false};
} // namespace

struct SaveWriter::State {
    // One file's texts: the one waiting to be written, and how its last write went.
    struct Slot {
        fs::path file;
        std::shared_ptr<const rt::SerialText> waiting;
        How how;
        bool writing = false;
        bool failed = false;
        bool told = false;              // a failure of this run is in untold, or was taken
        bool folderRefusedTold = false; // the log says where its temporaries go instead
        std::unique_ptr<rt::RepeatTrace> failures = std::make_unique<rt::RepeatTrace>();
    };

    mutable std::mutex mutex;
    std::condition_variable work;
    mutable std::condition_variable idle;
    std::vector<Slot> slots; // in order of first hand-over; the game keeps a handful of files
    size_t turn = 0;         // the slot looked at first for the next write
    std::vector<Failure> untold;
    std::deque<std::function<void()>> tasks;
    bool running = false; // a task
    bool started = false;
    std::uint64_t begun = 0;
    Disk disk;

    Slot* find(const fs::path& file) {
        for (Slot& slot : slots)
            if (slot.file == file) return &slot;
        return nullptr;
    }
    const Slot* find(const fs::path& file) const { return const_cast<State*>(this)->find(file); }
    // The next slot with a text waiting, in turn from the one after the last written.
    Slot* nextWaiting() {
        for (size_t i = 0; i < slots.size(); ++i) {
            const size_t at = (turn + i) % slots.size();
            if (slots[at].waiting) {
                // Not wrapped yet: a file handed over for the first time meanwhile is next.
                turn = at + 1;
                return &slots[at];
            }
        }
        return nullptr;
    }
    bool allWritten() const {
        if (!tasks.empty() || running) return false;
        for (const Slot& slot : slots)
            if (slot.waiting || slot.writing) return false;
        return true;
    }
};

SaveWriter& SaveWriter::instance() {
    static SaveWriter* writer = new SaveWriter(); // outlives main(), as its thread may
    return *writer;
}

SaveWriter::SaveWriter() : state_(new State()) {}

void SaveWriter::post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->tasks.push_back(std::move(task));
        start();
    }
    state_->work.notify_one();
}

void SaveWriter::start() {
    if (state_->started) return;
    state_->started = true;
    std::thread([this] { run(); }).detach();
}

void SaveWriter::write(const fs::path& file, std::shared_ptr<const rt::SerialText> text, How how) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        State::Slot* slot = state_->find(file);
        if (!slot) {
            state_->slots.push_back({});
            slot = &state_->slots.back();
            slot->file = file;
        }
        slot->waiting = std::move(text);
        slot->how = how;
        start();
    }
    state_->work.notify_one();
}

bool SaveWriter::failed(const fs::path& file) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    const State::Slot* slot = state_->find(file);
    return slot && slot->failed;
}

bool SaveWriter::busy(const fs::path& file) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    const State::Slot* slot = state_->find(file);
    return slot && (slot->waiting || slot->writing);
}

bool SaveWriter::waitUntilIdle(std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->idle.wait_until(lock, deadline, [this] { return state_->allWritten(); });
}

std::vector<SaveWriter::Failure> SaveWriter::takeFailures() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::vector<Failure> taken = std::move(state_->untold);
    state_->untold.clear();
    return taken;
}

std::uint64_t SaveWriter::writesBegun() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->begun;
}

void SaveWriter::closing() {
    closingNow = true;
}

void SaveWriter::reopen() {
    closingNow = false;
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->untold.clear();
    for (State::Slot& slot : state_->slots)
        slot.told = false;
}

void SaveWriter::setDisk(Disk disk) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->disk = std::move(disk);
}

std::error_code SaveWriter::writeToDisk(const fs::path& file, const rt::SerialText& text, const How& how,
                                        const std::function<void(std::string_view)>& step,
                                        std::error_code* folderRefused) {
    std::error_code ec;
    if (how.makeFolder) fs::create_directories(file.parent_path(), ec);
    if (ec) return ec;
    rt::AtomicWriteOptions options;
    options.sync = how.sync;
    options.stopSyncing = &closingNow;
    options.temporaryFolder = TEMPORARY_FOLDER;
    options.step = step;
    options.folderRefused = folderRefused;
    return rt::writeFileAtomically(file, text.pieces(), options);
}

void SaveWriter::run() {
    State& state = *state_;
    std::vector<fs::path> cleared; // the files whose leftovers went
    std::unique_lock<std::mutex> lock(state.mutex);
    for (;;) {
        State::Slot* slot = nullptr;
        state.work.wait(lock,
                        [&] { return !state.tasks.empty() || (slot = state.nextWaiting()) != nullptr; });
        if (!state.tasks.empty()) {
            std::function<void()> task = std::move(state.tasks.front());
            state.tasks.pop_front();
            state.running = true;
            lock.unlock();
            try {
                task();
            } catch (const std::exception& e) {
                TRACE("a file operation failed: ", e.what());
            }
            task = nullptr; // what it held goes before the lock is taken
            lock.lock();
            state.running = false;
            if (state.allWritten()) state.idle.notify_all();
            continue;
        }
        const fs::path file = slot->file;
        const std::shared_ptr<const rt::SerialText> text = std::move(slot->waiting);
        slot->waiting.reset();
        slot->writing = true;
        How how = slot->how;
        how.sync = how.sync && !closingNow;
        const Disk disk = state.disk;
        ++state.begun;
        // Only this thread uses a slot's tracer; the trace may wait on the log, so the lock
        // the game's thread takes is not held meanwhile.
        rt::RepeatTrace& failures = *slot->failures;
        const bool folderRefusedTold = slot->folderRefusedTold;
        lock.unlock();
        // What an earlier run's end cut of a file this run writes goes before its first write
        // (a save's read clears its own too, at the start).
        if (std::find(cleared.begin(), cleared.end(), file) == cleared.end()) {
            cleared.push_back(file);
            rt::clearTemporaries(file, TEMPORARY_FOLDER);
        }
        std::error_code ec;
        std::error_code refused;
        try {
            ec = disk ? disk(file, *text, how) : writeToDisk(file, *text, how, {}, &refused);
        } catch (const std::bad_alloc&) {
            ec = std::make_error_code(std::errc::not_enough_memory);
        } catch (const std::exception&) {
            ec = std::make_error_code(std::errc::io_error);
        }
        if (refused && !folderRefusedTold)
            TRACE("the temporaries of ", file.string(), " go beside it: its folder's ", TEMPORARY_FOLDER,
                  " cannot be used (", refused.message(), ") and is left as it is");
        if (ec) {
            TRACE_REPEAT(failures, "cannot write ", file.string(), ": ", ec.message());
        } else {
            failures.end();
        }
        lock.lock();
        // Slots are only added, never removed, but the vector may have moved.
        slot = state.find(file);
        slot->writing = false;
        slot->failed = static_cast<bool>(ec);
        slot->folderRefusedTold = slot->folderRefusedTold || refused;
        if (ec && !slot->told) {
            slot->told = true;
            state.untold.push_back({file, ec.message()});
        }
        if (state.allWritten()) state.idle.notify_all();
    }
}

} // namespace display
