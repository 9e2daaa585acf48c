// The value reader of save files: any text is read or refused with rt::Error, and what it
// reads writes back to a text that reads again to the same value. Under a bound small enough
// for the fuzzer's inputs to reach, the writer takes whatever the reader took within the same
// bound: the two measure a value alike; the text in pieces the save writer takes is the same text.

#include <cstdint>
#include <string_view>

#include "runtime/Serializer.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

constexpr rt::SerialBound kSmall{512, 64, 4096};

// Reads text within bound and writes what it read back within the same bound, which must work.
void readAndWriteBack(std::string_view text, const rt::SerialBound& bound) {
    rt::Dynamic value;
    try {
        value = rt::Unserializer::run(text, bound);
    } catch (const rt::Error&) {
        return;
    }
    std::string written, rewritten;
    try {
        written = rt::Serializer::run(value, bound);
        rewritten = rt::Serializer::run(rt::Unserializer::run(written, bound), bound);
    } catch (const rt::Error& e) {
        fuzz::fail("a value read from a save does not write back within the bound it was read in: " +
                   e.message());
    }
    fuzz::check(written.size() <= bound.textBytes, "a value read within a bound writes past it");
    // The save writer's form of the same text, made twice with one cache as successive flushes do.
    rt::SerialCache cache;
    for (int flush = 0; flush < 2; ++flush) {
        rt::SerialText pieces;
        try {
            pieces = rt::Serializer::pieces(value, cache, bound);
        } catch (const rt::Error& e) {
            fuzz::fail("a value that writes whole does not write in pieces: " + e.message());
        }
        fuzz::check(pieces.size() == written.size() && pieces.joined() == written,
                    "the text in pieces is not the whole text");
    }
    fuzz::check(written == rewritten, "a value read from a save changes when written and read again");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    readAndWriteBack(text, rt::kSaveReadBound);
    readAndWriteBack(text, kSmall);
    return 0;
}
