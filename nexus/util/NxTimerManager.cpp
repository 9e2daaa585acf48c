/*
 * Keeps the list of running timers and steps it in two passes: update advances the counters first,
 * then reports ended loops. Callbacks may therefore start, cancel or clear timers without
 * disturbing the walk over the list. Each timer's _inManager flag mirrors its membership here.
 */
#include "nexus/util/NxTimerManager.h"

#include <vector>

#include "nexus/NxG.h"
#include "nexus/system/frontEnds/SignalFrontEnd.h"
#include "nexus/util/NxArrayUtil.h"
#include "nexus/util/NxTimer.h"

void NxTimerManager::construct() {
    NxBasic::construct();
    set_visible(false);
    // Weak: a manager dropped without destroy must not leave a dangling listener behind.
    NxG::signals->preStateSwitch->add(
        NxListener<>::bindWeak(selfAs<NxTimerManager>(), &NxTimerManager::clear));
}

void NxTimerManager::destroy() {
    // Must come before the list is dropped, since clear needs it to reset the timers' flags. With
    // _timers null, the other methods do nothing.
    clear();
    _timers = nullptr;
    NxG::signals->preStateSwitch->remove(NxListener<>::bind(this, &NxTimerManager::clear));
    NxBasic::destroy();
}

void NxTimerManager::update(Float elapsed) {
    if (!_timers) return;
    std::vector<Ref<NxTimer>> looped; // allocates only once a loop has ended
    for (size_t i = 0; i < _timers->size(); ++i) {
        Ref<NxTimer> timer = (*_timers)[i];
        if (timer->active && !timer->finished && timer->time >= 0) {
            Int before = timer->_loopsCounter;
            timer->update(elapsed);
            // The count is compared, so several loops in one step give one report: 0.35 s on a 0.1
            // s timer ends three loops but calls back once.
            if (timer->_loopsCounter != before) looped.push_back(timer);
        }
    }
    // A finished timer cancels itself here and so leaves _timers; the references in looped keep it
    // alive through its callback.
    for (auto& timer : looped)
        timer->onLoopFinished();
}

void NxTimerManager::add(Ref<NxTimer> timer) {
    // Duplicates are not checked for: NxTimer::start adds a timer only while its _inManager is
    // false.
    if (_timers) _timers->push_back(timer);
}

void NxTimerManager::remove(NxTimer* timer) {
    if (!_timers) return;
    for (size_t i = 0; i < _timers->size(); ++i) {
        if ((*_timers)[i].get() != timer) continue;
        (*_timers)[i] = _timers->back();
        _timers->pop_back();
        return;
    }
}

void NxTimerManager::clear() {
    if (!_timers) return;
    // The dropped timers must know they are out, or a restart would never rejoin the list.
    for (auto& timer : *_timers)
        timer->_inManager = false;
    NxArrayUtil::clearArray(_timers);
}

RT_REFLECT(NxTimerManager, "nexus.util.NxTimerManager", NxBasic) {
    r.field("_timers", &NxTimerManager::_timers);
    r.method("add", &NxTimerManager::add);
    r.method("remove", &NxTimerManager::remove);
    r.method("clear", &NxTimerManager::clear);
    r.factory();
}
