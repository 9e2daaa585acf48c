// Sections: URL, socket I/O with deadlines, connecting, TLS, the exchange, worker and
// game-thread delivery.

#include "platform/app/HttpGet.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/error.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

#include "platform/app/HttpResponseReader.h"

namespace app {

namespace {

using SteadyClock = std::chrono::steady_clock;

double nowMs() {
    if (double (*const clock)() = HttpGet::clockHook.load(std::memory_order_acquire)) return clock();
    return std::chrono::duration<double, std::milli>(SteadyClock::now().time_since_epoch()).count();
}

// A deadline of 0, NaN or one past any sensible wait is clamped, so no wait is endless.
double boundedMs(double ms) {
    constexpr double kLongest = 10 * 60 * 1000;
    if (!(ms > 0)) return 0;
    return std::min(ms, kLongest);
}

// ---- URL

struct Url {
    bool tls = false;
    std::string host;
    int port = 0;
    std::string target; // path and query
    std::string hostHeader;
};

constexpr size_t kMaxUrl = 8192;

bool hostChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

// Only what a GET needs: the bytes of the URL go into the request line, so anything that
// could end or bend that line (blanks, control bytes) is refused rather than escaped.
std::optional<Url> parseUrl(const std::string& text, std::string& error) {
    if (text.size() > kMaxUrl) {
        error = "URL longer than " + std::to_string(kMaxUrl) + " characters";
        return std::nullopt;
    }
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
            error = "URL with a blank, control or non-ASCII character";
            return std::nullopt;
        }
    Url url;
    std::string lowered = text.substr(0, std::min<size_t>(text.size(), 8));
    for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t at = 0;
    if (lowered.rfind("http://", 0) == 0) {
        at = 7;
        url.port = 80;
    } else if (lowered.rfind("https://", 0) == 0) {
        at = 8;
        url.tls = true;
        url.port = 443;
    } else {
        error = "not an http or https URL";
        return std::nullopt;
    }
    const size_t end = text.find_first_of("/?#", at);
    const std::string authority = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (authority.find('@') != std::string::npos) {
        error = "URL with user credentials";
        return std::nullopt;
    }
    std::string portText;
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) {
            error = "URL with a bad host";
            return std::nullopt;
        }
        url.host = authority.substr(1, close - 1);
        for (char c : url.host)
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') {
                error = "URL with a bad host";
                return std::nullopt;
            }
        const std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') {
                error = "URL with a bad host";
                return std::nullopt;
            }
            portText = rest.substr(1);
        }
    } else {
        const size_t colon = authority.find(':');
        url.host = authority.substr(0, colon);
        if (colon != std::string::npos) portText = authority.substr(colon + 1);
        for (char c : url.host)
            if (!hostChar(c)) {
                error = "URL with a bad host";
                return std::nullopt;
            }
    }
    if (url.host.empty() || url.host.size() > 253) {
        error = "URL without a valid host";
        return std::nullopt;
    }
    if (!portText.empty()) {
        if (portText.size() > 5 || !std::all_of(portText.begin(), portText.end(), ::isdigit) ||
            std::stoi(portText) < 1 || std::stoi(portText) > 65535) {
            error = "URL with a bad port";
            return std::nullopt;
        }
        url.port = std::stoi(portText);
    }
    std::string target = end == std::string::npos ? std::string() : text.substr(end);
    target = target.substr(0, target.find('#')); // the fragment is the client's own
    if (target.empty() || target[0] != '/') target = "/" + target;
    url.target = target;
    const bool ipv6 = url.host.find(':') != std::string::npos;
    url.hostHeader = ipv6 ? "[" + url.host + "]" : url.host;
    if (url.port != (url.tls ? 443 : 80)) url.hostHeader += ":" + std::to_string(url.port);
    return url;
}

// ---- socket I/O with deadlines

// Waits are cut into slices so that a cancel is seen within one.
constexpr int kSliceMs = 50;

struct Connection {
    int fd = -1;
    const std::atomic<bool>* cancelled = nullptr;
    double deadlineMs = 0;
    std::string deadlineText; // names the deadline in the timeout message
    std::string failure;      // why the last wait or transfer failed

    ~Connection() {
        if (fd >= 0) ::close(fd);
    }

    bool cancelRequested() const { return cancelled && cancelled->load(std::memory_order_relaxed); }

    // True when the socket is ready for events; false with failure set on a timeout, a
    // cancel or an error.
    bool wait(short events) {
        while (true) {
            if (cancelRequested()) {
                failure = "cancelled";
                return false;
            }
            const double left = deadlineMs - nowMs();
            if (left <= 0) {
                failure = deadlineText;
                return false;
            }
            pollfd p{fd, events, 0};
            const int r = ::poll(&p, 1, std::clamp(static_cast<int>(left) + 1, 1, kSliceMs));
            if (r > 0) return true;
            if (r < 0 && errno != EINTR) {
                failure = std::string("poll failed: ") + std::strerror(errno);
                return false;
            }
        }
    }

    // Bytes read, 0 at the end of the stream, -1 with failure set.
    long receive(uint8_t* to, size_t size) {
        while (true) {
            const ssize_t n = ::recv(fd, to, size, 0);
            if (n >= 0) return static_cast<long>(n);
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                failure = std::string("connection lost: ") + std::strerror(errno);
                return -1;
            }
            if (!wait(POLLIN)) return -1;
        }
    }

    // Bytes sent (at least one), or -1 with failure set.
    long sendSome(const uint8_t* from, size_t size) {
        while (true) {
            const ssize_t n = ::send(fd, from, size, MSG_NOSIGNAL);
            if (n >= 0) return static_cast<long>(n);
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                failure = std::string("connection lost: ") + std::strerror(errno);
                return -1;
            }
            if (!wait(POLLOUT)) return -1;
        }
    }
};

// ---- connecting

std::string endpoint(const Url& url) {
    const bool ipv6 = url.host.find(':') != std::string::npos;
    return (ipv6 ? "[" + url.host + "]" : url.host) + ":" + std::to_string(url.port);
}

// A name lookup on a thread of its own: getaddrinfo takes no deadline and cannot be
// interrupted, and a resolver that never answers would hold the request past its bound. The
// request waits for it until the connection's deadline and then goes without it; the lookup
// ends on its own later, touching only this state, which it shares, and the count below (a
// trivially destroyed atomic, safe even while the process exits).
struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int status = 0;
    addrinfo* found = nullptr;

    ~Lookup() {
        if (found) ::freeaddrinfo(found);
    }
};

// Lookups given up on still run: a resolver that never answers holds each for its own time
// (tens of seconds), so requests made meanwhile are refused beyond this many.
constexpr int kMaxLookups = 8;
std::atomic<int> lookupsRunning{0};

// The host's addresses before the connection's deadline; null with failure set.
addrinfo* lookUp(Connection& conn, const Url& url) {
    if (lookupsRunning.fetch_add(1) >= kMaxLookups) {
        --lookupsRunning;
        conn.failure = "cannot resolve host \"" + url.host + "\": too many name lookups are still waiting";
        return nullptr;
    }
    auto lookup = std::make_shared<Lookup>();
    try {
        std::thread([lookup, host = url.host, port = std::to_string(url.port), hook = HttpGet::lookupHook] {
            if (hook) hook(host);
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            const int status = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
            {
                std::lock_guard<std::mutex> lock(lookup->mutex);
                lookup->status = status;
                lookup->found = status == 0 ? found : nullptr;
                lookup->finished = true;
            }
            lookup->done.notify_all();
            --lookupsRunning;
        }).detach();
    } catch (const std::system_error& e) {
        --lookupsRunning;
        conn.failure = "cannot resolve host \"" + url.host + "\": " + e.what();
        return nullptr;
    }
    std::unique_lock<std::mutex> lock(lookup->mutex);
    while (!lookup->finished) {
        if (conn.cancelRequested()) {
            conn.failure = "cancelled";
            return nullptr;
        }
        const double left = conn.deadlineMs - nowMs();
        if (left <= 0) {
            conn.failure = conn.deadlineText;
            return nullptr;
        }
        lookup->done.wait_for(lock,
                              std::chrono::duration<double, std::milli>(std::min<double>(left, kSliceMs)));
    }
    if (lookup->status != 0) {
        conn.failure = "cannot resolve host \"" + url.host + "\": " + ::gai_strerror(lookup->status);
        return nullptr;
    }
    return std::exchange(lookup->found, nullptr);
}

// Opens a non-blocking TCP connection to one of the host's addresses before the
// connection's deadline; false with failure set.
bool connectTo(Connection& conn, const Url& url) {
    addrinfo* found = lookUp(conn, url);
    if (!found) return false;
    struct Freer {
        addrinfo* list;
        ~Freer() { ::freeaddrinfo(list); }
    } freer{found};
    std::string lastError = "no address";
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = std::strerror(errno);
            continue;
        }
        conn.fd = fd;
        int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (r != 0 && errno == EINPROGRESS) {
            if (!conn.wait(POLLOUT)) {
                // A timeout or a cancel ends the whole attempt, not just this address.
                return false;
            }
            int soError = 0;
            socklen_t len = sizeof soError;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
            r = soError == 0 ? 0 : -1;
            errno = soError;
        }
        if (r == 0) {
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return true;
        }
        lastError = errno == ECONNREFUSED ? "connection refused" : std::strerror(errno);
        ::close(fd);
        conn.fd = -1;
    }
    conn.failure = "cannot connect to " + endpoint(url) + ": " + lastError;
    return false;
}

// ---- TLS

int bioSend(void* context, const unsigned char* data, size_t size) {
    const long n = static_cast<Connection*>(context)->sendSome(data, size);
    return n < 0 ? MBEDTLS_ERR_NET_SEND_FAILED : static_cast<int>(n);
}

int bioReceive(void* context, unsigned char* data, size_t size) {
    const long n = static_cast<Connection*>(context)->receive(data, size);
    return n < 0 ? MBEDTLS_ERR_NET_RECV_FAILED : static_cast<int>(n);
}

std::string tlsError(int code) {
    char text[160];
    mbedtls_strerror(code, text, sizeof text);
    return text;
}

struct Tls {
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context random;
    mbedtls_x509_crt authorities;
    mbedtls_ssl_config config;
    mbedtls_ssl_context ssl;

    Tls() {
        mbedtls_entropy_init(&entropy);
        mbedtls_ctr_drbg_init(&random);
        mbedtls_x509_crt_init(&authorities);
        mbedtls_ssl_config_init(&config);
        mbedtls_ssl_init(&ssl);
    }
    ~Tls() {
        mbedtls_ssl_free(&ssl);
        mbedtls_ssl_config_free(&config);
        mbedtls_x509_crt_free(&authorities);
        mbedtls_ctr_drbg_free(&random);
        mbedtls_entropy_free(&entropy);
    }
    Tls(const Tls&) = delete;
    Tls& operator=(const Tls&) = delete;
};

std::string verifyError(uint32_t flags, const Url& url) {
    if (flags & MBEDTLS_X509_BADCERT_CN_MISMATCH)
        return "the server's certificate is not for host \"" + url.host + "\"";
    if (flags & MBEDTLS_X509_BADCERT_NOT_TRUSTED)
        return "the server's certificate is not signed by a trusted authority";
    if (flags & MBEDTLS_X509_BADCERT_EXPIRED) return "the server's certificate has expired";
    if (flags & MBEDTLS_X509_BADCERT_FUTURE) return "the server's certificate is not valid yet";
    char text[256];
    mbedtls_x509_crt_verify_info(text, sizeof text, "", flags);
    std::string info = text;
    while (!info.empty() && (info.back() == '\n' || info.back() == ' '))
        info.pop_back();
    return "the server's certificate was refused: " + info;
}

// Sets up the session and runs the handshake with verification required; false with error set.
bool handshake(Tls& tls, Connection& conn, const Url& url, const std::string& caFile, std::string& error) {
    static const char personal[] = "tuvolo http";
    int r = mbedtls_ctr_drbg_seed(&tls.random, mbedtls_entropy_func, &tls.entropy,
                                  reinterpret_cast<const unsigned char*>(personal), sizeof personal - 1);
    if (r != 0) {
        error = "TLS setup failed: " + tlsError(r);
        return false;
    }
    // A bundle with a few certificates mbed TLS cannot read still holds the rest.
    r = mbedtls_x509_crt_parse_file(&tls.authorities, caFile.c_str());
    if (r < 0 || tls.authorities.version == 0) {
        error = "cannot read the CA certificates in " + caFile;
        return false;
    }
    r = mbedtls_ssl_config_defaults(&tls.config, MBEDTLS_SSL_IS_CLIENT, MBEDTLS_SSL_TRANSPORT_STREAM,
                                    MBEDTLS_SSL_PRESET_DEFAULT);
    if (r != 0) {
        error = "TLS setup failed: " + tlsError(r);
        return false;
    }
    mbedtls_ssl_conf_authmode(&tls.config, MBEDTLS_SSL_VERIFY_REQUIRED);
    mbedtls_ssl_conf_ca_chain(&tls.config, &tls.authorities, nullptr);
    mbedtls_ssl_conf_rng(&tls.config, mbedtls_ctr_drbg_random, &tls.random);
    mbedtls_ssl_conf_min_version(&tls.config, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
    if ((r = mbedtls_ssl_setup(&tls.ssl, &tls.config)) != 0 ||
        (r = mbedtls_ssl_set_hostname(&tls.ssl, url.host.c_str())) != 0) {
        error = "TLS setup failed: " + tlsError(r);
        return false;
    }
    mbedtls_ssl_set_bio(&tls.ssl, &conn, bioSend, bioReceive, nullptr);
    while ((r = mbedtls_ssl_handshake(&tls.ssl)) != 0) {
        if (r == MBEDTLS_ERR_SSL_WANT_READ || r == MBEDTLS_ERR_SSL_WANT_WRITE) continue;
        const uint32_t flags = mbedtls_ssl_get_verify_result(&tls.ssl);
        if (!conn.failure.empty())
            error = conn.failure;
        else if (r == MBEDTLS_ERR_X509_CERT_VERIFY_FAILED && flags != 0 && flags != static_cast<uint32_t>(-1))
            error = verifyError(flags, url);
        else
            error = "TLS handshake with " + endpoint(url) + " failed: " + tlsError(r);
        return false;
    }
    return true;
}

// ---- the exchange

std::string statusError(const HttpResponseReader& reader) {
    std::string text = "HTTP status " + std::to_string(reader.status());
    if (!reader.reason().empty()) text += " " + reader.reason();
    return text;
}

} // namespace

HttpGet::Response HttpGet::fetch(const std::string& url, const Options& options,
                                 const std::atomic<bool>* cancelled) {
    return fetchSince(url, options, cancelled, nowMs());
}

HttpGet::Response HttpGet::fetchSince(const std::string& text, const Options& options,
                                      const std::atomic<bool>* cancelled, double start) {
    Response response;
    std::string error;
    const std::optional<Url> url = parseUrl(text, error);
    if (!url) {
        response.error = "invalid URL: " + error;
        return response;
    }
    const double total = boundedMs(options.totalTimeoutMs);
    const double connectLimit = std::min(boundedMs(options.connectTimeoutMs), total);

    Connection conn;
    conn.cancelled = cancelled;
    conn.deadlineMs = start + connectLimit;
    conn.deadlineText = "timed out connecting to " + endpoint(*url) + " after " +
                        std::to_string(static_cast<long>(connectLimit)) + " ms";
    if (!connectTo(conn, *url)) {
        response.error = conn.failure;
        return response;
    }
    std::unique_ptr<Tls> tls;
    if (url->tls) {
        tls = std::make_unique<Tls>();
        if (!handshake(*tls, conn, *url, options.caFile, response.error)) return response;
    }
    conn.deadlineMs = start + total;
    conn.deadlineText = "no complete response from " + endpoint(*url) + " within " +
                        std::to_string(static_cast<long>(total)) + " ms";

    const std::string request = "GET " + url->target + " HTTP/1.1\r\nHost: " + url->hostHeader +
                                "\r\nUser-Agent: tuvolo\r\nAccept: */*\r\nAccept-Encoding: identity\r\n"
                                "Connection: close\r\n\r\n";
    const auto* bytes = reinterpret_cast<const uint8_t*>(request.data());
    size_t sent = 0;
    while (sent < request.size()) {
        if (nowMs() >= conn.deadlineMs || conn.cancelRequested()) {
            response.error = conn.cancelRequested() ? "cancelled" : conn.deadlineText;
            return response;
        }
        long n;
        if (tls) {
            const int r = mbedtls_ssl_write(&tls->ssl, bytes + sent, request.size() - sent);
            if (r == MBEDTLS_ERR_SSL_WANT_READ || r == MBEDTLS_ERR_SSL_WANT_WRITE) continue;
            n = r;
        } else {
            n = conn.sendSome(bytes + sent, request.size() - sent);
        }
        if (n < 0) {
            response.error = !conn.failure.empty()
                                 ? conn.failure
                                 : "cannot send the request: " + tlsError(static_cast<int>(n));
            return response;
        }
        sent += static_cast<size_t>(n);
    }

    HttpResponseReader reader(options.maxBodyBytes);
    std::vector<uint8_t> buffer(16384);
    while (!reader.done()) {
        // Data that keeps coming (TLS records without content, a trickle) never meets a wait,
        // so the deadline is checked here too.
        if (nowMs() >= conn.deadlineMs || conn.cancelRequested()) {
            response.error = conn.cancelRequested() ? "cancelled" : conn.deadlineText;
            return response;
        }
        long n;
        bool cleanEnd = true;
        if (tls) {
            const int r = mbedtls_ssl_read(&tls->ssl, buffer.data(), buffer.size());
            if (r == MBEDTLS_ERR_SSL_WANT_READ || r == MBEDTLS_ERR_SSL_WANT_WRITE) continue;
            if (r == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY || r == 0) {
                n = 0;
            } else if (r == MBEDTLS_ERR_SSL_CONN_EOF && conn.failure.empty()) {
                n = 0;
                cleanEnd = false; // closed without the TLS close notification
            } else if (r < 0) {
                response.error = !conn.failure.empty() ? conn.failure : "connection lost: " + tlsError(r);
                return response;
            } else {
                n = r;
            }
        } else {
            n = conn.receive(buffer.data(), buffer.size());
            if (n < 0) {
                response.error = conn.failure;
                return response;
            }
        }
        if (n == 0) {
            // Over TLS an unannounced close could be an attacker cutting the body short.
            if (!cleanEnd && reader.readsToClose()) {
                response.error = "connection closed without the end of the body";
                return response;
            }
            reader.finish();
            break;
        }
        reader.feed(buffer.data(), static_cast<size_t>(n));
        if (reader.failed()) break;
        // A failed status ends the request at once: its body is not wanted.
        if (reader.headDone() && (reader.status() < 200 || reader.status() > 299)) {
            response.status = reader.status();
            response.error = statusError(reader);
            return response;
        }
    }
    if (reader.failed()) {
        response.status = reader.status();
        response.error = reader.error();
        return response;
    }
    response.status = reader.status();
    if (response.status < 200 || response.status > 299) {
        response.error = statusError(reader);
        return response;
    }
    response.body = reader.takeBody();
    return response;
}

// ---- worker and game-thread delivery

struct HttpGet::Shared {
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    Response response; // written by the worker before finished is set
};

namespace {

// Game thread only: the requests started and not yet delivered or cancelled. Never destroyed:
// a sound held by a static may cancel its request while the program exits.
std::vector<std::shared_ptr<HttpGet>>& registry() {
    static auto* requests = new std::vector<std::shared_ptr<HttpGet>>();
    return *requests;
}

} // namespace

std::shared_ptr<HttpGet> HttpGet::start(const std::string& url, const Options& options, Done done,
                                        Prepare prepare) {
    auto request = std::make_shared<HttpGet>();
    request->shared_ = std::make_shared<Shared>();
    request->done_ = std::move(done);
    // A little beyond the worker's own deadline, counted from the same moment (a worker
    // thread may start late on a loaded machine): the worker reports its timeout itself
    // unless it is stuck where it cannot look at the clock.
    const double startMs = nowMs();
    request->deadlineMs_ = startMs + boundedMs(options.totalTimeoutMs) + 250;
    request->pending_ = true;
    auto work = [shared = request->shared_, url, options, startMs, prepare = std::move(prepare)]() mutable {
        Response response;
        try {
            response = fetchSince(url, options, &shared->cancelled, startMs);
            if (response.ok() && prepare && !shared->cancelled.load()) prepare(response);
        } catch (const std::exception& e) {
            // Out of memory, or a body the preparation refused: the game hears of it.
            response.body = {};
            response.error = e.what();
        }
        // What the preparation holds goes here, on the worker, never after the hand-over.
        prepare = nullptr;
        shared->response = std::move(response);
        shared->finished.store(true, std::memory_order_release);
    };
    try {
        request->worker_ = std::thread(std::move(work));
    } catch (const std::system_error& e) {
        request->shared_->response.error = std::string("cannot start the request: ") + e.what();
        request->shared_->finished.store(true);
    }
    registry().push_back(request);
    return request;
}

HttpGet::~HttpGet() {
    if (shared_) shared_->cancelled.store(true);
    if (worker_.joinable()) worker_.detach(); // it holds its own state and stops soon
}

void HttpGet::release() {
    pending_ = false;
    done_ = nullptr;
    shared_->cancelled.store(true);
    // Never joined: even a worker that has answered may take a while to end (a loaded
    // machine, a sanitizer's thread teardown), and the game thread must not wait for it.
    if (worker_.joinable()) worker_.detach();
    auto& list = registry();
    std::erase_if(list, [this](const std::shared_ptr<HttpGet>& r) { return r.get() == this; });
}

void HttpGet::cancel() {
    if (!pending_) return;
    // The registry may hold the last reference.
    std::shared_ptr<HttpGet> keep;
    for (const auto& r : registry())
        if (r.get() == this) keep = r;
    release();
}

bool HttpGet::pending() const {
    return pending_;
}

size_t HttpGet::inFlight() {
    return registry().size();
}

void HttpGet::pumpCompletions() {
    const double now = nowMs();
    std::vector<std::shared_ptr<HttpGet>> due;
    for (const auto& r : registry())
        if (r->shared_->finished.load(std::memory_order_acquire) || now >= r->deadlineMs_) due.push_back(r);
    for (const auto& r : due) {
        // An earlier callback may have cancelled this one.
        if (!r->pending_) continue;
        Response response;
        if (r->shared_->finished.load(std::memory_order_acquire))
            response = std::move(r->shared_->response);
        else
            response.error = "no answer in time (the request was abandoned)";
        Done done = std::move(r->done_);
        r->release();
        if (done) done(response);
    }
}

} // namespace app
