// The value reader of save files: any text is read or refused with rt::Error, and what it
// reads writes back to a text that reads again to the same value.

#include <cstdint>
#include <string_view>

#include "runtime/Serializer.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rt::Dynamic value;
    try {
        value = rt::Unserializer::run(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const rt::Error&) {
        return 0;
    }
    std::string written, rewritten;
    try {
        written = rt::Serializer::run(value);
        rewritten = rt::Serializer::run(rt::Unserializer::run(written));
    } catch (const rt::Error& e) {
        fuzz::fail("a value read from a save does not write back: " + e.message());
    }
    fuzz::check(written == rewritten, "a value read from a save changes when written and read again");
    return 0;
}
