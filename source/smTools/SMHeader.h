#pragma once
// A step chart's header: the tags the game uses (TITLE, MUSIC, OFFSET, BPMS) and the tempo
// changes of BPMS, which building the header turns into the song clock's tempo segments.

#include <string>
#include <vector>

#include "runtime/Reflect.h"
#include "source/Event.h"

class SMHeader : public rt::Object {
    RT_CLASS(SMHeader)

    std::vector<std::string> _header;
    std::string TITLE;
    std::string MUSIC; // blanks replaced by "_"
    std::string OFFSET;
    std::string BPMS; // "beat=bpm" entries separated by ","
    std::vector<Ref<Event>> changeEvents;

    // Replaces TimingStruct::AllTimings with the segments of BPMS.
    void construct(std::vector<std::string> pieces);

    // One "#TAG:value" piece; tags other than the four above are ignored.
    void readHeaderLine(const std::string& piece);

    // The BPM in force at beat (the first entry's before it). With buildChanges, rebuilds the
    // tempo segments and changeEvents instead and gives 0.
    Float getBPM(Float beat, bool buildChanges = false);
};
