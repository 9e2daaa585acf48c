/*
 * Makes a swipe when an update sees a release: the end position and end tick are taken at that
 * moment, while the start comes from the button or touch that was pressed.
 */
#include "nexus/input/mouse/NxSwipe.h"

#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "nexus/input/mouse/NxPointer.h"

void NxSwipe::construct(Int id, NxPoint* start, Ref<NxPoint> end, Int startTimeInTicks) {
    ID = id;
    startPosition = start;
    endPosition = std::move(end);
    _startTimeInTicks = startTimeInTicks;
    // Falls back to 0 without a game, as the pressers do for the start tick.
    _endTimeInTicks = NxG::game ? NxG::game->ticks : 0;
}

void NxSwipe::recordRelease(Int id, NxPointer& pointer, NxPoint* start, Int startTimeInTicks) {
    Ref<NxPoint> end = make<NxPoint>();
    // Written into a new point, so later moves of the pointer leave the swipe's end as it is.
    pointer.getScreenPosition(nullptr, end.get());
    NxG::swipes->push_back(make<NxSwipe>(id, start, std::move(end), startTimeInTicks));
}

RT_REFLECT(NxSwipe, "nexus.input.mouse.NxSwipe", rt::Object) {
    r.field("ID", &NxSwipe::ID);
    r.field("startPosition", &NxSwipe::startPosition);
    r.field("endPosition", &NxSwipe::endPosition);
    r.field("_startTimeInTicks", &NxSwipe::_startTimeInTicks);
    r.field("_endTimeInTicks", &NxSwipe::_endTimeInTicks);
}
