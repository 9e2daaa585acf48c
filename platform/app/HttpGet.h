#pragma once
// One HTTP(S) GET: plain HTTP over a socket, HTTPS over mbed TLS with the server's
// certificate checked against the system's CA bundle and its host name. A connect deadline
// (name lookup, connection, TLS handshake) and a total deadline bound the time whatever the
// resolver does (the lookup runs on a thread of its own, left to end alone when it overruns),
// a cap bounds the body, and only a 2xx response with its whole body counts as a success. Redirects are
// not followed: they end in an error naming the status.
//
// fetch() blocks the calling thread. start() runs the GET on a worker thread and hands the
// result to the game thread, where pumpCompletions() (called once per frame by the stage)
// delivers it; a worker that has not answered shortly after its deadline is abandoned there
// with a timeout error, so the game learns of every request on time.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace app {

class HttpGet {
public:
    struct Options {
        double connectTimeoutMs = 10000;
        double totalTimeoutMs = 60000;
        uint64_t maxBodyBytes = uint64_t{64} << 20;
        std::string caFile = "/etc/ssl/certs/ca-certificates.crt";
    };
    struct Response {
        int status = 0; // 0 when no response head arrived
        std::vector<uint8_t> body;
        std::string error; // empty exactly on success
        bool ok() const { return error.empty(); }
    };
    // Game thread: the finished response, to keep or move from.
    using Done = std::function<void(Response&)>;
    // Worker thread, after a successful fetch: may turn the body into what the game needs
    // (decoding there keeps the game loop free) or set an error.
    using Prepare = std::function<void(Response&)>;

    // Tests: runs on the name lookup's thread before the lookup, with the host; it may stand
    // for a resolver that is slow or never answers. Set it before requests start.
    static inline std::function<void(const std::string& host)> lookupHook;
    // Tests: the clock deadlines are counted on, in milliseconds (the steady clock when null), so
    // that a deadline passes when the test moves it, however slow the machine. Read on every
    // request's thread and by the pump: it must be safe to call from any thread at any time.
    static inline std::atomic<double (*)()> clockHook{nullptr};

    static Response fetch(const std::string& url, const Options& options,
                          const std::atomic<bool>* cancelled = nullptr);

    // done runs once on the game thread unless the request is cancelled first.
    static std::shared_ptr<HttpGet> start(const std::string& url, const Options& options, Done done,
                                          Prepare prepare = nullptr);
    // No callback follows; the worker gives up at its next check.
    void cancel();
    bool pending() const;

    static void pumpCompletions();
    // Requests started and not yet delivered or cancelled.
    static size_t inFlight();

    HttpGet() = default;
    ~HttpGet();
    HttpGet(const HttpGet&) = delete;
    HttpGet& operator=(const HttpGet&) = delete;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
    Done done_;
    double deadlineMs_ = 0; // on the steady clock; the worker should have answered by then
    bool pending_ = false;

    void release();
    // fetch with its deadlines counted from startMs on the steady clock.
    static Response fetchSince(const std::string& url, const Options& options,
                               const std::atomic<bool>* cancelled, double startMs);
};

} // namespace app
