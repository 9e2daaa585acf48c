/*
 * Keeps the process's one current video backend behind a mutex, making the libVLC one on the first
 * request and again on the first request after null was set.
 */
#include "platform/vlc/VlcBackend.h"

#include <mutex>
#include <utility>

#include "platform/vlc/LibVlcBackend.h"

namespace vlc {

namespace {

std::mutex currentMutex;
std::shared_ptr<VlcBackend> currentBackend;

} // namespace

std::shared_ptr<VlcBackend> VlcBackend::current() {
    std::lock_guard<std::mutex> lock(currentMutex);
    if (!currentBackend) currentBackend = std::make_shared<LibVlcBackend>();
    return currentBackend;
}

void VlcBackend::setCurrent(std::shared_ptr<VlcBackend> backend) {
    std::lock_guard<std::mutex> lock(currentMutex);
    currentBackend = std::move(backend);
}

} // namespace vlc
