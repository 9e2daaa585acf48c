#pragma once
// A one-thread HTTP(S) server on 127.0.0.1 for the tests of the HTTP client and of sound
// streams, and the certificates it serves: a test CA and a server certificate signed by it,
// made fresh with mbed TLS so that no key is committed. Connections are served one at a
// time with the reply the test gives; the server can also sit silent after the request, or
// hold its reply until the test lets it go.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct TestPki {
    std::string caPem;
    std::string serverCertPem;
    std::string serverKeyPem;

    // A CA named caName and a certificate for serverName that it signed.
    static TestPki make(const std::string& caName, const std::string& serverName);
    // Writes the CA certificate to a file, as a CA bundle for the client.
    void writeCa(const std::string& path) const;
};

class LocalHttpServer {
public:
    struct Reply {
        std::string bytes;            // sent as they are after the request has been read
        bool neverAnswer = false;     // read the request, then send nothing until stopped
        const TestPki* tls = nullptr; // serve HTTPS with this server certificate
        bool atOnce = false;          // send the bytes on connection, before any request
        bool held = false;            // read the request, then send the bytes once answer() is called
    };

    explicit LocalHttpServer(Reply reply);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const;
    // The request heads received so far.
    std::vector<std::string> requests();
    // Lets a held reply go, to the connection waiting now and to every later one.
    void answer() { answer_ = true; }

    // A status line with Content-Length and body.
    static std::string ok(const std::string& body);
    // A port on 127.0.0.1 that nothing listens on.
    static int closedPort();

private:
    Reply reply_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> answer_{false};
    std::mutex lock_;
    std::vector<std::string> requests_;
    std::thread thread_;

    void run();
    void serve(int fd);
};

} // namespace testsupport
