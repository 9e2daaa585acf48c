// HTTP responses as a server sends them: any bytes, split into reads anywhere, are read or
// refused the same way as when they arrive at once, and no body beyond the cap is kept.
// The first byte sets the size of the reads.

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/app/HttpResponseReader.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

constexpr uint64_t kCap = 4096;

app::HttpResponseReader read(const uint8_t* data, size_t size, size_t piece) {
    app::HttpResponseReader reader(kCap);
    for (size_t at = 0; at < size && !reader.failed() && !reader.done(); at += piece)
        reader.feed(data + at, std::min(piece, size - at));
    reader.finish();
    return reader;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = 1 + data[0] % 17;
    const app::HttpResponseReader whole = read(data + 1, size - 1, size);
    const app::HttpResponseReader split = read(data + 1, size - 1, piece);
    fuzz::check(whole.done() != whole.failed(), "a finished response is neither read nor refused");
    fuzz::check(whole.done() == split.done(), "reads split elsewhere end differently");
    fuzz::check(whole.error() == split.error(), "reads split elsewhere fail differently");
    fuzz::check(whole.body() == split.body(), "reads split elsewhere give another body");
    fuzz::check(whole.status() == split.status(), "reads split elsewhere give another status");
    fuzz::check(whole.body().size() <= kCap, "a body beyond the cap was kept");
    fuzz::check(!whole.failed() || whole.body().empty(), "a refused response kept its body");
    return 0;
}
