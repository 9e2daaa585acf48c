/*
 * Puts a covering sub-state over the state on entry and on exit. On the way out _exiting marks
 * that a switch is under way, _outTransition names the sub-state that must not be disturbed, and
 * transOutFinished opens the way for the switch. switchTo starts this chain, finishTransOut ends
 * it, and the stored _onExit action links the two.
 */
#include "nexus/addons/transition/NxTransitionableState.h"

#include "nexus/NxG.h"
#include "nexus/addons/transition/Transition.h"
#include "nexus/addons/transition/TransitionType.h"

Ref<TransitionData> NxTransitionableState::defaultTransIn;
Ref<TransitionData> NxTransitionableState::defaultTransOut;
Bool NxTransitionableState::skipNextTransIn = false;
Bool NxTransitionableState::skipNextTransOut = false;

void NxTransitionableState::construct(Ref<TransitionData> transIn_, Ref<TransitionData> transOut_) {
    transOutFinished = false;
    _exiting = false;
    // The defaults are read here, once, so changing them later does not affect a state already
    // constructed.
    transIn = transIn_ ? std::move(transIn_) : defaultTransIn;
    transOut = transOut_ ? std::move(transOut_) : defaultTransOut;
    NxState::construct();
}

Bool NxTransitionableState::plays(const Ref<TransitionData>& data) {
    return data && data->type &&
           (*data->type == TransitionType::FADE || *data->type == TransitionType::TILES);
}

Bool NxTransitionableState::get_hasTransIn() const {
    return plays(transIn);
}

Bool NxTransitionableState::get_hasTransOut() const {
    return plays(transOut);
}

void NxTransitionableState::create() {
    NxState::create();
    transitionIn();
}

namespace {
// The state's own end handlers, held weakly: the sub-state may be kept past its parent.
template <class S> rt::StoredCallback<void()> handler(S* state, void (S::*method)()) {
    // The transition's callback must not keep the state alive either; once the state is gone the
    // handler does nothing.
    WeakRef<S> weak = state->template selfAs<S>();
    return [weak, method] {
        if (Ref<S> self = weak.lock()) ((*self).*method)();
    };
}
} // namespace

void NxTransitionableState::transitionIn() {
    // Checked before the skip flag, so a state with no in-transition leaves the flag set for a
    // later one.
    if (!get_hasTransIn()) return;
    if (skipNextTransIn) {
        skipNextTransIn = false;
        finishTransIn();
        return;
    }
    Ref<Transition> t = createTransition(transIn);
    // Covers the screen first and then animates the cover away: OUT is the direction of the cover,
    // not of the state. The way out does the reverse, from EMPTY with IN.
    t->setStatus(TransitionStatus::FULL);
    openSubState(t);
    // Set before start, so that an effect which ends at once can still report it.
    t->set_finishCallback(handler(this, &NxTransitionableState::finishTransIn));
    t->start(TransitionStatus::OUT);
}

void NxTransitionableState::finishTransIn() {
    closeSubState();
}

void NxTransitionableState::transitionOut(std::function<void()> onExit) {
    _onExit = std::move(onExit);
    if (get_hasTransOut()) {
        Ref<Transition> t = createTransition(transOut);
        t->setStatus(TransitionStatus::EMPTY);
        // Noted before openSubState, which from then on accepts only this sub-state. A
        // transitionOut called directly, outside a switch, is not held this way and is closed when
        // it ends.
        if (_exiting) _outTransition = t;
        openSubState(t);
        t->set_finishCallback(handler(this, &NxTransitionableState::finishTransOut));
        t->start(TransitionStatus::IN);
    } else if (_onExit) {
        std::function<void()> exit = _onExit; // may replace _onExit while it runs
        exit();
    }
}

void NxTransitionableState::finishTransOut() {
    // Must be set before the exit action runs: that action asks for the switch again, and switchTo
    // answers with this flag.
    transOutFinished = true;
    if (!_exiting) closeSubState();
    if (_onExit) {
        // The copy keeps the action alive if the switch it asks for destroys this state, since
        // destroy clears _onExit.
        std::function<void()> exit = _onExit;
        exit();
    }
}

void NxTransitionableState::transitionToState(Ref<NxState> nextState) {
    // Set first, because transitionOut records the sub-state to protect only while exiting.
    _exiting = true;
    transitionOut([nextState] { NxG::switchState(nextState); });
    if (skipNextTransOut) {
        skipNextTransOut = false;
        finishTransOut();
    }
}

bool NxTransitionableState::holdsOutTransition() const {
    // The reference is weak, so a transition that no longer exists blocks nothing.
    return _exiting && !transOutFinished && !_outTransition.expired();
}

void NxTransitionableState::openSubState(Ref<NxSubState> subState) {
    // A pause or a late in-transition would take the covering sub-state's place, and its end,
    // which the switch waits for, would never come.
    if (holdsOutTransition() && subState != _outTransition.lock()) return;
    NxState::openSubState(std::move(subState));
}

void NxTransitionableState::closeSubState() {
    // This also stops a late finishTransIn, which would otherwise close the out-transition.
    if (holdsOutTransition()) return;
    NxState::closeSubState();
}

Bool NxTransitionableState::switchTo(Ref<NxState> nextState) {
    if (!get_hasTransOut()) return true;
    // The first request starts the out-transition and normally gets false. Further requests while
    // it runs do not restart it, and their nextState is ignored in favour of the first. If the
    // transition is skipped, it has finished by the time the call returns, and the answer is true
    // at once.
    if (!_exiting) transitionToState(std::move(nextState));
    return transOutFinished;
}

Ref<Transition> NxTransitionableState::createTransition(const Ref<TransitionData>& data) {
    // Both callers test get_hasTransIn or get_hasTransOut first, so they use the result without a
    // null check.
    return plays(data) ? make<Transition>(data) : nullptr;
}

void NxTransitionableState::destroy() {
    NxState::destroy();
    // The records are released, not destroyed, because the defaults may be shared with other
    // states.
    transIn = nullptr;
    transOut = nullptr;
    // The action made by transitionToState holds the next state, so dropping it also releases that
    // reference.
    _onExit = nullptr;
    _outTransition.reset();
}

RT_REFLECT(NxTransitionableState, "nexus.addons.transition.NxTransitionableState", NxState) {
    r.field("transIn", &NxTransitionableState::transIn);
    r.field("transOut", &NxTransitionableState::transOut);
    r.field("transOutFinished", &NxTransitionableState::transOutFinished);
    r.field("_exiting", &NxTransitionableState::_exiting);
    r.computed("hasTransIn", &NxTransitionableState::get_hasTransIn, nullptr);
    r.computed("hasTransOut", &NxTransitionableState::get_hasTransOut, nullptr);
    r.staticField("defaultTransIn", &NxTransitionableState::defaultTransIn);
    r.staticField("defaultTransOut", &NxTransitionableState::defaultTransOut);
    r.staticField("skipNextTransIn", &NxTransitionableState::skipNextTransIn);
    r.staticField("skipNextTransOut", &NxTransitionableState::skipNextTransOut);
    r.method("transitionIn", &NxTransitionableState::transitionIn);
    r.method("finishTransIn", &NxTransitionableState::finishTransIn);
    r.method("finishTransOut", &NxTransitionableState::finishTransOut);
    r.method("transitionToState", &NxTransitionableState::transitionToState);
    r.factory();
}
