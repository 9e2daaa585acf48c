// The tempo map read from a chart record: any JSON text, parsed as the chart reader does,
// rebuilds the song clock's tempo map. Missing, mistyped and non-finite values must convert
// by the runtime's rules and never reach an unchecked conversion.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/Error.h"
#include "runtime/Json.h"
#include "source/Conductor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        rt::setTraceSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    rt::Dynamic song;
    try {
        song = rt::Json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const rt::Error&) {
        return 0;
    }
    Conductor::mapBPMChanges(song);
    Conductor::describe(Conductor::bpmChangeMap);
    return 0;
}
