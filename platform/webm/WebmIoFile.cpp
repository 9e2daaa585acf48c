/*
 * Loads a file whole, or takes over bytes already in memory, ending with either non-empty bytes or
 * an error text. Both paths refuse empty and oversized input, so callers test the result rather
 * than the size.
 */
#include "platform/webm/WebmIoFile.h"

#include <cstdio>
#include <memory>
#include <utility>

namespace webmplayer {

void WebmIoFile::construct(const std::string& path) {
    path_ = path;
    // The deleter closes the file on every return below; it is not run for a null handle.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        error_ = "cannot open the file";
        return;
    }
    if (std::fseek(file.get(), 0, SEEK_END) != 0) {
        error_ = "cannot seek in the file";
        return;
    }
    const long size = std::ftell(file.get());
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
        error_ = "cannot read the file's size";
        return;
    }
    if (size == 0) {
        error_ = "the file is empty";
        return;
    }
    // size is positive here, so the cast keeps its value.
    if (static_cast<uint64_t>(size) > kMaxBytes) {
        error_ = "the file is larger than " + std::to_string(kMaxBytes >> 20) + " MiB";
        return;
    }
    bytes_.resize(static_cast<size_t>(size));
    if (std::fread(bytes_.data(), 1, bytes_.size(), file.get()) != bytes_.size()) {
        // A short read drops what arrived, so a partial file is never handed out.
        bytes_.clear();
        error_ = "the file could not be read whole";
    }
}

Ref<WebmIoFile> WebmIoFile::fromBytes(std::vector<uint8_t> bytes, const std::string& name) {
    auto io = std::make_shared<WebmIoFile>();
    io->path_ = name;
    if (bytes.empty())
        io->error_ = "the file is empty";
    else if (bytes.size() > kMaxBytes)
        io->error_ = "the file is larger than " + std::to_string(kMaxBytes >> 20) + " MiB";
    else
        io->bytes_ = std::move(bytes);
    return io;
}

} // namespace webmplayer
