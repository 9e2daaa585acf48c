// The chart file written by the editor: any text the chart reader accepts, written as the
// file and as the automatic copy, reads back to the same values (compared as their written
// text, which shows kinds, key order and every number exactly).

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/Error.h"
#include "runtime/Json.h"
#include "source/ChartingState.h"
#include "source/Song.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rt::Dynamic song;
    try {
        song = Song::parseJSONshit(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const rt::Error&) {
        return 0;
    }
    const std::string once = rt::Json::stringify(song);
    for (const bool indented : {true, false}) {
        rt::Dynamic back;
        try {
            back = Song::parseJSONshit(ChartingState::chartText(song, indented));
        } catch (const rt::Error& error) {
            fuzz::fail(std::string("the written chart does not read back: ") + error.what());
        }
        fuzz::check(rt::Json::stringify(back) == once, "the written chart reads back to the same values");
    }
    return 0;
}
