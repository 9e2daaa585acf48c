#include "platform/display/AssetLoader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/display/Error.h"
#include "platform/display/Sound.h"
#include "platform/display/WorkerWait.h"

namespace display {

namespace {

// One load. `work` runs at the first pump after the request (on the game thread) and may
// hand the rest to a worker, whose end sets `ready`; `deliver` runs at a pump after that.
struct Load {
    std::function<void(Load&)> work;
    std::function<void()> deliver;
    std::thread worker;
    std::atomic<bool> ready{false};
    std::mutex readyMutex; // with readyChanged, for a wait that cannot go on without the load
    std::condition_variable readyChanged;
    bool started = false;
    AssetLoader::Ticket ticket = 0;

    void markReady() {
        {
            const std::lock_guard<std::mutex> lock(readyMutex);
            ready = true;
        }
        readyChanged.notify_all();
    }
};

struct Queue {
    std::vector<std::shared_ptr<Load>> loads;
    AssetLoader::Ticket lastTicket = 0;

    ~Queue() { joinAll(); }
    void joinAll() {
        for (auto& load : loads)
            if (load->worker.joinable()) load->worker.join();
    }
};

Queue& queue() {
    static Queue q;
    return q;
}

AssetLoader::Ticket enqueue(std::function<void(Load&)> work) {
    auto load = std::make_shared<Load>();
    load->work = std::move(work);
    load->ticket = ++queue().lastTicket;
    const AssetLoader::Ticket ticket = load->ticket;
    queue().loads.push_back(std::move(load));
    return ticket;
}

// Runs a load's deliver once; a callback that throws goes on to the caller.
void deliver(Load& load) {
    auto report = std::move(load.deliver);
    load.deliver = nullptr;
    if (report) report();
}

} // namespace

void AssetLoader::loadLibrary(const std::string& name, LibraryDone done) {
    enqueue([name, done = std::move(done)](Load& load) {
        Ref<AssetLibrary> library;
        std::string error;
        try {
            library = Assets::loadLibrary(name);
        } catch (const Error& e) {
            error = e.message();
        }
        load.deliver = [done, library, error] {
            if (done) done(library, error);
        };
        load.markReady();
    });
}

AssetLoader::Ticket AssetLoader::loadSound(const std::string& id, SoundDone done) {
    return enqueue([id, done = std::move(done)](Load& load) {
        // The library and cache are the game thread's: the file is found here, only the
        // decoding moves to the worker.
        std::optional<std::string> file;
        try {
            if (Assets::exists(id, AssetType::SOUND) || Assets::exists(id, AssetType::MUSIC))
                if (auto path = Assets::getPath(id)) file = Assets::resolveInRoot(*path);
        } catch (const Error& e) {
            TRACE("cannot load sound \"", id, "\": ", e.message());
        }
        auto result = std::make_shared<Ref<Sound>>();
        auto reason = std::make_shared<std::string>();
        load.deliver = [id, done, result, reason] {
            if (*result)
                Assets::cache.setSound(id, *result);
            else
                TRACE("cannot load sound \"", id, "\"", reason->empty() ? "" : ": ", *reason);
            if (done) done(*result);
        };
        if (!file) {
            load.markReady();
            return;
        }
        auto decode = [&load, path = *file, result, reason] {
            try {
                *result = Sound::fromFile(path);
            } catch (const Error& e) {
                *reason = e.message();
            } catch (const std::bad_alloc&) {
                *reason = "out of memory";
            }
            load.markReady();
        };
        try {
            load.worker = std::thread(decode);
        } catch (const std::system_error&) { // no thread to be had: decoded here
            decode();
        }
    });
}

void AssetLoader::loadManifest(const std::string& path, ManifestDone done) {
    enqueue([path, done = std::move(done)](Load& load) {
        ManifestStatus status = ManifestStatus::OK;
        Ref<AssetLibrary> library;
        std::string error;
        if (!std::ifstream(path)) {
            status = ManifestStatus::UNREADABLE;
            error = "Cannot open asset manifest " + path;
        } else {
            try {
                library = AssetLibrary::fromManifest(path);
            } catch (const Error& e) {
                status = ManifestStatus::UNPARSABLE;
                error = e.message();
            }
        }
        load.deliver = [done, status, library, error] {
            if (done) done(status, library, error);
        };
        load.markReady();
    });
}

void AssetLoader::pump() {
    Queue& q = queue();
    // Loads asked for from here on (by a callback) wait for the next pump.
    const size_t count = q.loads.size();
    for (size_t i = 0; i < count && i < q.loads.size(); ++i) {
        const std::shared_ptr<Load> load = q.loads[i];
        if (load->started) continue;
        load->started = true;
        load->work(*load);
    }
    std::vector<std::shared_ptr<Load>> finished;
    for (auto it = q.loads.begin(); it != q.loads.end();) {
        Load& load = **it;
        if (load.started && load.ready) {
            if (load.worker.joinable()) load.worker.join();
            finished.push_back(*it);
            it = q.loads.erase(it);
        } else {
            ++it;
        }
    }
    // Every finished load is reported even when a callback throws; the first error goes on.
    std::exception_ptr failure;
    for (const auto& load : finished) {
        try {
            deliver(*load);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

void AssetLoader::finish(Ticket ticket) {
    Queue& q = queue();
    auto it = std::find_if(q.loads.begin(), q.loads.end(),
                           [&](const auto& load) { return load->ticket == ticket; });
    if (it == q.loads.end()) return;
    // Held here: the callback may ask for loads or clear the queue.
    const std::shared_ptr<Load> load = *it;
    q.loads.erase(it);
    if (!load->started) {
        load->started = true;
        load->work(*load);
    }
    if (load->worker.joinable()) {
        std::unique_lock<std::mutex> lock(load->readyMutex);
        WorkerWait::until(load->readyChanged, lock, [&load] { return load->ready.load(); });
    }
    if (load->worker.joinable()) load->worker.join();
    deliver(*load);
}

size_t AssetLoader::pending() {
    return queue().loads.size();
}

bool AssetLoader::pending(Ticket ticket) {
    const Queue& q = queue();
    return std::any_of(q.loads.begin(), q.loads.end(),
                       [&](const auto& load) { return load->ticket == ticket; });
}

void AssetLoader::clear() {
    Queue& q = queue();
    auto loads = std::move(q.loads);
    q.loads.clear();
    for (auto& load : loads)
        if (load->worker.joinable()) load->worker.join();
}

} // namespace display
