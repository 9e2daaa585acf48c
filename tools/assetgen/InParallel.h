#pragma once
// Runs a batch of independent jobs on a few threads and hands back their results in job order,
// so what is written from them never depends on which thread finished first.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace assetgen {

// job(i) for every i below count, on up to four threads (this one among them). A job that
// throws leaves its result default-made; once every thread is done, the failure of the
// earliest failed job is rethrown.
template <class Result, class Job> std::vector<Result> inParallel(std::size_t count, const Job& job) {
    std::vector<Result> results(count);
    std::vector<std::exception_ptr> errors(count);
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                results[i] = job(i);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (auto& t : pool)
        t.join();
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
    return results;
}

} // namespace assetgen
