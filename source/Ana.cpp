/*
 * Fills the record of a key press, moving the note and judgement in, and registers its fields
 * under the names reflection uses.
 */
#include "source/Ana.h"

#include <utility>

void Ana::construct(Float hitTime_, rt::Dynamic nearestNote_, bool hit_, std::string hitJudge_, Int key_) {
    hitTime = hitTime_;
    nearestNote = std::move(nearestNote_);
    hit = hit_;
    hitJudge = std::move(hitJudge_);
    key = key_;
}

RT_REFLECT(Ana, "Ana", rt::Object) {
    r.field("hitTime", &Ana::hitTime);
    r.field("nearestNote", &Ana::nearestNote);
    r.field("hit", &Ana::hit);
    r.field("hitJudge", &Ana::hitJudge);
    r.field("key", &Ana::key);
}
