// JSON reading: any text is read or refused with rt::Error, and what it reads writes back
// (on one line and indented) to a text that reads again to the same value.

#include <cstdint>
#include <string_view>

#include "runtime/Json.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rt::Dynamic value;
    try {
        value = rt::Json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const rt::Error&) {
        return 0;
    }
    std::string written, rewritten, fromIndented;
    try {
        written = rt::Json::stringify(value);
        rewritten = rt::Json::stringify(rt::Json::parse(written));
        fromIndented = rt::Json::stringify(rt::Json::parse(rt::Json::stringify(value, "\t")));
    } catch (const rt::Error& e) {
        fuzz::fail("a value read from JSON does not write back: " + e.message());
    }
    fuzz::check(written == rewritten, "a value read from JSON changes when written and read again");
    fuzz::check(written == fromIndented, "indented JSON reads back to another value");
    return 0;
}
