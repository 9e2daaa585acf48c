// The address the desktop's save dialog answers with: any text either gives no path or an
// absolute one that a file can have (no NUL), never longer than the address.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/app/FileDialog.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string uri(reinterpret_cast<const char*>(data), size);
    const auto path = app::FileDialog::pathFromFileUri(uri);
    if (!path) return 0;
    fuzz::check(!path->empty() && path->front() == '/', "a path from a file address is absolute");
    fuzz::check(path->find('\0') == std::string::npos, "a path from a file address holds no NUL");
    fuzz::check(path->size() <= uri.size(), "a decoded path is no longer than its address");
    return 0;
}
