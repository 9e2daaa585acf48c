/*
 * Stores one chart character with its column and makes both reachable by field name.
 */
#include "source/smTools/SMNote.h"

#include <utility>

void SMNote::construct(std::string data_, Int lane_) {
    data = std::move(data_);
    lane = lane_;
}

RT_REFLECT(SMNote, "smTools.SMNote", rt::Object) {
    r.field("data", &SMNote::data);
    r.field("lane", &SMNote::lane);
}
