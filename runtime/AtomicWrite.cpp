#include "runtime/AtomicWrite.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace rt {

namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// Opens path with flags and writes all of bytes; created tells whether the file was opened
// (and so may need removing).
std::error_code writeAll(const std::filesystem::path& path, std::string_view bytes, bool sync, int flags,
                         bool& created) {
    const int fd = ::open(path.c_str(), flags | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return lastError();
    created = true;
    std::error_code ec;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ec = n < 0 ? lastError() : std::make_error_code(std::errc::no_space_on_device);
            break;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    if (!ec && sync && ::fsync(fd) != 0) ec = lastError();
    if (::close(fd) != 0 && !ec) ec = lastError();
    return ec;
}

void syncDirectory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

std::error_code writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, bool sync) {
    bool created = false;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return writeAll(path, bytes, sync, O_TRUNC, created);

    std::filesystem::path temporary = path;
    temporary += ".tmp";
    ec = writeAll(temporary, bytes, sync, O_CREAT | O_TRUNC, created);
    if (!ec) std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::error_code ignored;
        if (created) std::filesystem::remove(temporary, ignored);
        return ec;
    }
    if (sync) syncDirectory(path.parent_path());
    return {};
}

} // namespace rt
