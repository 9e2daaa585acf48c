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
        std::unique_ptr<rt::RepeatTrace> failures = std::make_unique<rt::RepeatTrace>();
    };

    mutable std::mutex mutex;
    std::condition_variable work;
    mutable std::condition_variable idle;
    std::vector<Slot> slots; // in order of first hand-over; the game keeps a handful of files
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

std::uint64_t SaveWriter::writesBegun() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->begun;
}

void SaveWriter::closing() {
    closingNow = true;
}

void SaveWriter::reopen() {
    closingNow = false;
}

void SaveWriter::setDisk(Disk disk) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->disk = std::move(disk);
}

std::error_code SaveWriter::writeToDisk(const fs::path& file, const rt::SerialText& text, const How& how,
                                        const std::function<void(std::string_view)>& step) {
    std::error_code ec;
    if (how.makeFolder) fs::create_directories(file.parent_path(), ec);
    if (ec) return ec;
    rt::AtomicWriteOptions options;
    options.sync = how.sync;
    options.stopSyncing = &closingNow;
    options.temporaryFolder = TEMPORARY_FOLDER;
    options.step = step;
    return rt::writeFileAtomically(file, text.pieces(), options);
}

void SaveWriter::run() {
    State& state = *state_;
    std::vector<fs::path> cleared; // the folders whose leftovers went
    std::unique_lock<std::mutex> lock(state.mutex);
    for (;;) {
        State::Slot* slot = nullptr;
        state.work.wait(lock, [&] {
            if (!state.tasks.empty()) return true;
            for (State::Slot& each : state.slots)
                if (each.waiting) return (slot = &each) != nullptr;
            return false;
        });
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
        lock.unlock();
        // What an earlier run's end cut in a folder this run writes to goes before the first
        // write there (a save's read clears its own folder too, at the start).
        if (std::find(cleared.begin(), cleared.end(), file.parent_path()) == cleared.end()) {
            cleared.push_back(file.parent_path());
            rt::clearTemporaries(file, TEMPORARY_FOLDER);
        }
        std::error_code ec;
        try {
            ec = disk ? disk(file, *text, how) : writeToDisk(file, *text, how);
        } catch (const std::bad_alloc&) {
            ec = std::make_error_code(std::errc::not_enough_memory);
        } catch (const std::exception&) {
            ec = std::make_error_code(std::errc::io_error);
        }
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
        if (state.allWritten()) state.idle.notify_all();
    }
}

} // namespace display
