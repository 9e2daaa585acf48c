/*
 * Answers connections on the loopback interface from one background thread, in plain text or over
 * TLS, and makes the throwaway keys and certificates that TLS needs. The constructor has the
 * socket listening before it starts the thread, so a client may connect as soon as it returns. An
 * accepted connection goes through an optional handshake, the reading of the request head, an
 * optional pause and the sending of the reply. Waits check the stop flag at short intervals, which
 * lets the destructor join the thread.
 */
#include "tests/support/LocalHttpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecp.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

// The generator keeps a pointer to the entropy context for later reseeding, so the two live
// together, must not be moved, and are freed generator first.
struct Random {
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context drbg;
    Random() {
        mbedtls_entropy_init(&entropy);
        mbedtls_ctr_drbg_init(&drbg);
        if (mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy, nullptr, 0) != 0)
            throw std::runtime_error("cannot seed the test random generator");
    }
    ~Random() {
        mbedtls_ctr_drbg_free(&drbg);
        mbedtls_entropy_free(&entropy);
    }
};

struct Key {
    mbedtls_pk_context pk;
    explicit Key(Random& random) {
        mbedtls_pk_init(&pk);
        // The setup comes first because it allocates the EC key inside the context, which
        // mbedtls_pk_ec then hands to the generator to fill.
        if (mbedtls_pk_setup(&pk, mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY)) != 0 ||
            mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, mbedtls_pk_ec(pk), mbedtls_ctr_drbg_random,
                                &random.drbg) != 0)
            throw std::runtime_error("cannot make a test key");
    }
    ~Key() { mbedtls_pk_free(&pk); }
    std::string pem() {
        unsigned char buffer[1024];
        if (mbedtls_pk_write_key_pem(&pk, buffer, sizeof buffer) != 0)
            throw std::runtime_error("cannot write a key");
        // The PEM text is written from the start of the buffer and ends in a null, so the string
        // stops there and not at 1024 bytes.
        return reinterpret_cast<char*>(buffer);
    }
};

// The issuer's key signs and the subject's key is the one certified. Passing the same key and name
// for both gives a self-signed certificate.
std::string certificate(Random& random, Key& subject, const std::string& subjectName, Key& issuer,
                        const std::string& issuerName, bool ca, int serialNumber) {
    mbedtls_x509write_cert crt;
    mbedtls_x509write_crt_init(&crt);
    mbedtls_mpi serial;
    mbedtls_mpi_init(&serial);
    mbedtls_mpi_lset(&serial, serialNumber);
    mbedtls_x509write_crt_set_version(&crt, MBEDTLS_X509_CRT_VERSION_3);
    mbedtls_x509write_crt_set_md_alg(&crt, MBEDTLS_MD_SHA256);
    mbedtls_x509write_crt_set_subject_key(&crt, &subject.pk);
    mbedtls_x509write_crt_set_issuer_key(&crt, &issuer.pk);
    // Results are ORed together, so r only tells whether some step failed; it is not a usable mbed
    // TLS error code.
    int r = mbedtls_x509write_crt_set_subject_name(&crt, ("CN=" + subjectName).c_str());
    r |= mbedtls_x509write_crt_set_issuer_name(&crt, ("CN=" + issuerName).c_str());
    r |= mbedtls_x509write_crt_set_serial(&crt, &serial);
    r |= mbedtls_x509write_crt_set_validity(&crt, "20200101000000", "20491231235959");
    // The -1 sets no limit on the length of the chain below a CA.
    r |= mbedtls_x509write_crt_set_basic_constraints(&crt, ca ? 1 : 0, -1);
    if (ca) r |= mbedtls_x509write_crt_set_key_usage(&crt, MBEDTLS_X509_KU_KEY_CERT_SIGN);
    unsigned char buffer[4096];
    if (r == 0)
        r = mbedtls_x509write_crt_pem(&crt, buffer, sizeof buffer, mbedtls_ctr_drbg_random, &random.drbg);
    // Both contexts are freed before r is checked, so the throw below does not skip their release.
    mbedtls_mpi_free(&serial);
    mbedtls_x509write_crt_free(&crt);
    if (r != 0) throw std::runtime_error("cannot make a test certificate");
    return reinterpret_cast<char*>(buffer);
}

// Server side of one connection: waits in slices so that stopping the server is seen.
struct Peer {
    // Borrowed: run() closes the descriptor after serve() returns.
    int fd;
    const std::atomic<bool>* stop;

    // Returns true once poll reports something, and false on stop or a poll failure. A timeout or
    // an interrupted call just goes round again. Errors and hang-ups are reported whatever events
    // asks for, so true can also mean that the next send or recv will fail.
    bool wait(short events) const {
        while (!stop->load()) {
            pollfd p{fd, events, 0};
            const int r = ::poll(&p, 1, 50);
            if (r > 0) return true;
            if (r < 0 && errno != EINTR) return false;
        }
        return false;
    }
    static int send(void* context, const unsigned char* data, size_t size) {
        auto* peer = static_cast<Peer*>(context);
        // Any negative code other than WANT_READ or WANT_WRITE will do here: the handshake loop in
        // serve() retries on those two and gives up on the rest.
        if (!peer->wait(POLLOUT)) return MBEDTLS_ERR_SSL_INTERNAL_ERROR;
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE
        // and end the whole test program.
        const ssize_t n = ::send(peer->fd, data, size, MSG_NOSIGNAL);
        return n < 0 ? MBEDTLS_ERR_SSL_INTERNAL_ERROR : static_cast<int>(n);
    }
    static int receive(void* context, unsigned char* data, size_t size) {
        auto* peer = static_cast<Peer*>(context);
        if (!peer->wait(POLLIN)) return MBEDTLS_ERR_SSL_INTERNAL_ERROR;
        const ssize_t n = ::recv(peer->fd, data, size, 0);
        return n < 0 ? MBEDTLS_ERR_SSL_INTERNAL_ERROR : static_cast<int>(n);
    }
};

// The members point at one another: ssl at config, config at the generator, chain and key. The
// object must therefore stay where it was built, and random, declared first, is destroyed last.
struct ServerTls {
    Random random;
    mbedtls_x509_crt chain;
    mbedtls_pk_context key;
    mbedtls_ssl_config config;
    mbedtls_ssl_context ssl;

    ServerTls(const TestPki& pki, Peer& peer) {
        mbedtls_x509_crt_init(&chain);
        mbedtls_pk_init(&key);
        mbedtls_ssl_config_init(&config);
        mbedtls_ssl_init(&ssl);
        const auto* cert = reinterpret_cast<const unsigned char*>(pki.serverCertPem.c_str());
        const auto* pem = reinterpret_cast<const unsigned char*>(pki.serverKeyPem.c_str());
        // mbed TLS recognises PEM input only when the length counts the terminating null, hence
        // the + 1.
        if (mbedtls_x509_crt_parse(&chain, cert, pki.serverCertPem.size() + 1) != 0 ||
            mbedtls_pk_parse_key(&key, pem, pki.serverKeyPem.size() + 1, nullptr, 0) != 0 ||
            mbedtls_ssl_config_defaults(&config, MBEDTLS_SSL_IS_SERVER, MBEDTLS_SSL_TRANSPORT_STREAM,
                                        MBEDTLS_SSL_PRESET_DEFAULT) != 0)
            throw std::runtime_error("cannot set up the test TLS server");
        mbedtls_ssl_conf_rng(&config, mbedtls_ctr_drbg_random, &random.drbg);
        mbedtls_ssl_conf_own_cert(&config, &chain, &key);
        mbedtls_ssl_setup(&ssl, &config);
        mbedtls_ssl_set_bio(&ssl, &peer, Peer::send, Peer::receive, nullptr);
    }
    ~ServerTls() {
        mbedtls_ssl_free(&ssl);
        mbedtls_ssl_config_free(&config);
        mbedtls_pk_free(&key);
        mbedtls_x509_crt_free(&chain);
    }
};

} // namespace

TestPki TestPki::make(const std::string& caName, const std::string& serverName) {
    Random random;
    Key caKey(random), serverKey(random);
    TestPki pki;
    // The CA signs itself, then signs the server's certificate. Its private key is gone when this
    // returns, so no further certificate can be issued under it.
    pki.caPem = certificate(random, caKey, caName, caKey, caName, true, 1);
    pki.serverCertPem = certificate(random, serverKey, serverName, caKey, caName, false, 2);
    pki.serverKeyPem = serverKey.pem();
    return pki;
}

void TestPki::writeCa(const std::string& path) const {
    std::ofstream(path, std::ios::binary) << caPem;
}

LocalHttpServer::LocalHttpServer(Reply reply) : reply_(std::move(reply)) {
    // Close-on-exec keeps programs started by the test from inheriting the listener and holding
    // the port open.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port is left at 0, so the kernel picks a free one and getsockname reads it back.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("cannot open the test server");
    port_ = ntohs(address.sin_port);
    // Started last, once the listener and port_ that the thread and the test use are set.
    thread_ = std::thread([this] { run(); });
}

LocalHttpServer::~LocalHttpServer() {
    stop_ = true;
    // The join comes before the close because run() still polls the listener until it sees stop_.
    thread_.join();
    ::close(listener_);
}

std::string LocalHttpServer::url(const std::string& path, const std::string& host) const {
    return std::string(reply_.tls ? "https" : "http") + "://" + host + ":" + std::to_string(port_) + path;
}

// Returns a copy made under the lock, as the server thread may be appending.
std::vector<std::string> LocalHttpServer::requests() {
    std::lock_guard guard(lock_);
    return requests_;
}

std::string LocalHttpServer::ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

int LocalHttpServer::closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd); // bound, never listened on: a connection is refused
    return ntohs(address.sin_port);
}

void LocalHttpServer::run() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        // A timeout or a failed poll leads back to the check of stop_, at most about 50 ms later.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        serve(fd);
        ::close(fd);
    }
}

void LocalHttpServer::serve(int fd) {
    Peer peer{fd, &stop_};
    std::unique_ptr<ServerTls> tls;
    if (reply_.tls) {
        // The TLS context keeps the address of peer, which is declared first and so outlives it.
        tls = std::make_unique<ServerTls>(*reply_.tls, peer);
        int r;
        while ((r = mbedtls_ssl_handshake(&tls->ssl)) != 0)
            if (r != MBEDTLS_ERR_SSL_WANT_READ && r != MBEDTLS_ERR_SSL_WANT_WRITE)
                return; // the client refused us
    }
    // Both transports share one convention: a positive count is progress, zero or less ends the
    // connection.
    auto read = [&](unsigned char* to, size_t size) -> int {
        return tls ? mbedtls_ssl_read(&tls->ssl, to, size) : Peer::receive(&peer, to, size);
    };
    auto write = [&](const unsigned char* from, size_t size) -> int {
        return tls ? mbedtls_ssl_write(&tls->ssl, from, size) : Peer::send(&peer, from, size);
    };
    std::string head;
    unsigned char buffer[4096];
    // The whole head is searched each time, since the blank line may be split between two reads.
    while (!reply_.atOnce && head.find("\r\n\r\n") == std::string::npos) {
        const int n = read(buffer, sizeof buffer);
        if (n <= 0) return;
        head.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
    }
    if (!reply_.atOnce) {
        std::lock_guard guard(lock_);
        // Recorded before any pause, so a test can see the request while its reply is held. Body
        // bytes that came along are cut off.
        requests_.push_back(head.substr(0, head.find("\r\n\r\n")));
    }
    if (reply_.neverAnswer) {
        // Asking for no events means that more data from the client does not end the wait, though
        // a hang-up or socket error does.
        peer.wait(0); // until the server stops
        return;
    }
    // Stopping ends this loop too; the write below then fails in Peer::wait, so a held reply is
    // not sent on shutdown.
    while (reply_.held && !answer_ && !stop_)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    size_t sent = 0;
    while (sent < reply_.bytes.size()) {
        // A write may take only part: if 16384 of 20000 bytes go out, the next one starts at 16384
        // with 3616 left.
        const int n = write(reinterpret_cast<const unsigned char*>(reply_.bytes.data()) + sent,
                            reply_.bytes.size() - sent);
        if (n <= 0) return; // the client gave up
        sent += static_cast<size_t>(n);
    }
    // Reached only after the full reply, so a TLS client can tell a finished stream from one cut
    // short.
    if (tls) mbedtls_ssl_close_notify(&tls->ssl);
}

} // namespace testsupport
