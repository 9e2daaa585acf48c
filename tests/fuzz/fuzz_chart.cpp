// Chart text as the replay menu hands it to the chart reader: any bytes give a chart record
// with "validScore" true, or an rt::Error; never a crash, a hang or unbounded memory.

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/Json.h"
#include "source/Song.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rt::Dynamic song;
    try {
        song = Song::loadFromJsonRAW(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const rt::Error&) {
        return 0;
    }
    fuzz::check(song.isRecord(), "a chart is a record");
    fuzz::check(song.get("validScore") == rt::Dynamic(true), "validScore is set");
    // What the chart editor writes back must read again.
    try {
        rt::Json::parse(rt::Json::stringify(song, std::string(" ")));
    } catch (const rt::Error& e) {
        fuzz::fail(std::string("written chart does not read back: ") + e.what());
    }
    return 0;
}
