#pragma once
// Notification lists with zero, one or two values.
//
// Listeners are called in registration order. A listener carries an identity key beside its
// function, so that removing "the same method on the same object" finds it again:
// NxListener<A...>::bind(object, &Class::method) builds equal listeners from equal pairs,
// and copies of one function value compare equal to each other.
//
// Sections: listener identity, handler, base signal, typed signals.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

#include "nexus/util/INxSignal.h"
#include "nexus/util/NxDestroyUtil.h"
#include "runtime/Array.h"
#include "runtime/Error.h"
#include "runtime/Reflect.h"

// ---- listener identity

struct NxListenerKey {
    const void* object = nullptr;
    std::array<unsigned char, 2 * sizeof(void*)> method{}; // the member pointer's bytes
    std::uint64_t token = 0;                               // a function value's own identity

    bool operator==(const NxListenerKey&) const = default;

    static std::uint64_t nextToken();
};

template <class... A> class NxListener {
public:
    std::function<void(A...)> fn;
    NxListenerKey key;

    NxListener() = default;
    NxListener(std::nullptr_t) {}

    // A plain function is equal to every other value of the same function; any other
    // function value (a lambda, a std::function) only to its own copies.
    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, NxListener> &&
             !std::is_same_v<std::decay_t<F>, std::nullptr_t> && std::is_invocable_v<F&, A...>)
        NxListener(F&& f) {
        using D = std::decay_t<F>;
        if constexpr (std::is_pointer_v<D> && std::is_function_v<std::remove_pointer_t<D>>) {
            D pointer = f;
            fn = pointer;
            static_assert(sizeof(pointer) <= sizeof(NxListenerKey::method));
            if (pointer) std::memcpy(key.method.data(), &pointer, sizeof(pointer));
        } else {
            fn = std::forward<F>(f);
            if (fn) key.token = NxListenerKey::nextToken();
        }
    }

    // A method bound to an object: equal to every other binding of the same pair.
    template <class C, class M> static NxListener bind(C* object, M C::*method) {
        static_assert(sizeof(method) <= sizeof(NxListenerKey::method));
        NxListener listener;
        listener.fn = [object, method](A... args) { (object->*method)(args...); };
        listener.key.object = object;
        std::memcpy(listener.key.method.data(), &method, sizeof(method));
        return listener;
    }

    // The same identity as bind, but the call does nothing once the object is gone: for
    // listeners that a longer-lived signal holds.
    template <class C, class M> static NxListener bindWeak(const Ref<C>& object, M C::*method) {
        NxListener listener = bind(object.get(), method);
        listener.fn = [weak = WeakRef<C>(object), method](A... args) {
            if (Ref<C> alive = weak.lock()) (alive.get()->*method)(args...);
        };
        return listener;
    }

    explicit operator bool() const { return static_cast<bool>(fn); }
    bool operator==(const NxListener& other) const {
        return static_cast<bool>(fn) == static_cast<bool>(other.fn) && key == other.key;
    }
    void operator()(A... args) const { fn(args...); }
};

// ---- handler

template <class... A> class NxSignalHandler : public rt::Object, public INxDestroyable {
public:
    NxListener<A...> listener;
    Bool dispatchOnce = false;

    void construct(NxListener<A...> listener, Bool dispatchOnce) {
        this->listener = std::move(listener);
        this->dispatchOnce = dispatchOnce;
    }
    void destroy() override { listener = nullptr; }
};

// ---- base signal

inline constexpr const char* kNxSignalAddOnceThenAdd =
    "You cannot addOnce() then add() the same listener without removing the relationship first.";

// What every signal shares, whatever the values it carries.
class NxBaseSignal : public rt::Object, public INxSignal {
    RT_CLASS(NxBaseSignal)

    // True while a dispatch calls listeners; one flag, not a depth count.
    Bool processingListeners = false;

    void destroy() override {}
};

template <class... A> class NxTypedSignal : public NxBaseSignal {
public:
    using Listener = NxListener<A...>;
    using Handler = NxSignalHandler<A...>;

    // The dispatch operation, bound to this signal at construction. It may be handed out as a
    // callback that outlives the signal: it holds the signal weakly and does nothing once the
    // signal is gone.
    std::function<void(A...)> dispatch;
    ArrayRef<Ref<Handler>> handlers = rt::newArray<Ref<Handler>>();
    ArrayRef<Ref<Handler>> pendingRemove = rt::newArray<Ref<Handler>>();

    void add(const Listener& listener) {
        if (listener) registerListener(listener, false);
    }

    // Registers a listener that ends after its first call.
    void addOnce(const Listener& listener) {
        if (listener) registerListener(listener, true);
    }

    void remove(const Listener& listener) {
        if (!listener || !handlers) return;
        for (size_t i = 0; i < handlers->size(); ++i) {
            Ref<Handler> handler = (*handlers)[i];
            if (!(handler->listener == listener)) continue;
            if (processingListeners) {
                pendingRemove->push_back(handler);
            } else {
                handlers->erase(handlers->begin() + static_cast<std::ptrdiff_t>(i));
                handler->destroy();
            }
            return;
        }
    }

    // Every registration ends at once.
    void removeAll() {
        if (!handlers) return;
        for (auto& handler : *handlers)
            handler->destroy();
        handlers->clear();
        pendingRemove = rt::newArray<Ref<Handler>>();
    }

    Bool has(const Listener& listener) const { return getHandler(listener) != nullptr; }

    void destroy() override {
        handlers = NxDestroyUtil::destroyArray(handlers);
        pendingRemove = nullptr;
    }

    Ref<Handler> registerListener(const Listener& listener, Bool dispatchOnce = false) {
        if (Ref<Handler> existing = getHandler(listener)) {
            // Added again while its removal waits for the dispatch to end (a one-shot listener
            // adding itself again): the removal is called off and the new mode holds.
            if (unpend(existing)) {
                existing->dispatchOnce = dispatchOnce;
                return existing;
            }
            if (existing->dispatchOnce == dispatchOnce) return existing;
            throw rt::Error(kNxSignalAddOnceThenAdd, kNxSignalAddOnceThenAdd);
        }
        Ref<Handler> handler = make<Handler>(listener, dispatchOnce);
        handlers->push_back(handler);
        return handler;
    }

    Ref<Handler> getHandler(const Listener& listener) const {
        if (!listener || !handlers) return nullptr;
        for (const auto& handler : *handlers)
            if (handler->listener == listener) return handler;
        return nullptr;
    }

protected:
    void construct() {
        dispatch = [weak = weak_from_this()](A... values) {
            if (Ref<rt::Object> alive = weak.lock())
                static_cast<NxTypedSignal*>(alive.get())->dispatchValues(values...);
        };
    }

    void dispatchValues(A... values) {
        // A listener may drop the last reference to this signal; it lives until the end.
        Ref<rt::Object> keepAlive = weak_from_this().lock();
        // Whatever a listener raises, the flag is cleared and the removals asked for so far are
        // applied on the way out; otherwise every later removal would stay deferred for ever.
        struct Finish {
            NxTypedSignal* signal;
            ~Finish() { signal->finishDispatch(); }
        } finish{this};
        processingListeners = true;
        if (!handlers || handlers->empty()) return;
        // The listeners registered when the dispatch began: one added meanwhile runs from the
        // next dispatch, so a listener that adds another each time cannot keep this one going.
        const std::vector<Ref<Handler>> current(handlers->begin(), handlers->end());
        for (const Ref<Handler>& handler : current) {
            Listener listener = handler->listener;
            if (!listener) continue;
            // A one-shot ends before it runs, so that adding itself again from inside keeps it;
            // one already ending (removed, or run by a nested dispatch) does not run.
            if (handler->dispatchOnce) {
                if (pendingRemove &&
                    std::find(pendingRemove->begin(), pendingRemove->end(), handler) != pendingRemove->end())
                    continue;
                remove(listener);
            }
            listener(values...);
        }
    }

private:
    Bool unpend(const Ref<Handler>& handler) {
        if (!processingListeners || !pendingRemove) return false;
        const auto before = pendingRemove->size();
        std::erase(*pendingRemove, handler);
        return pendingRemove->size() != before;
    }

    void finishDispatch() {
        processingListeners = false;
        ArrayRef<Ref<Handler>> pending = pendingRemove;
        if (!pending || pending->empty()) return;
        for (size_t i = 0; i < pending->size(); ++i)
            remove((*pending)[i]->listener);
        pendingRemove = rt::newArray<Ref<Handler>>();
    }
};

// ---- typed signals

class NxSignal0 : public NxTypedSignal<> {
    RT_CLASS(NxSignal0)

    void construct() { NxTypedSignal::construct(); }
    void dispatch0() { dispatchValues(); }
};

template <class T1> class NxSignal1 : public NxTypedSignal<T1> {
public:
    void construct() { NxTypedSignal<T1>::construct(); }
    void dispatch1(T1 value1) { this->dispatchValues(value1); }
};

template <class T1, class T2> class NxSignal2 : public NxTypedSignal<T1, T2> {
public:
    void construct() { NxTypedSignal<T1, T2>::construct(); }
    void dispatch2(T1 value1, T2 value2) { this->dispatchValues(value1, value2); }
};
