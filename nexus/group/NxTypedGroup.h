#pragma once
// An ordered list of members of one type, itself a NxBasic so that groups nest. Members
// are updated and drawn in index order; add fills the first empty slot; maxSize caps the
// size; recycle hands dead members out again. Add finds a member and the first empty slot
// without a walk over the members (a set of them and a hint of where the first empty slot may
// be), so a group of thousands takes a member as fast as one of ten.
//
// Sections: untyped base (what nesting and overlap tests need), NxTypedGroup, iterator.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <unordered_set>

#include "nexus/NxBasic.h"
#include "nexus/NxCamera.h"
#include "nexus/util/NxArrayUtil.h"
#include "nexus/util/NxDestroyUtil.h"
#include "nexus/util/NxSignal.h"
#include "runtime/ListPass.h"

// ---- untyped base

// The part of every group that code holding a member of unknown type can walk.
class NxTypedGroupBase : public NxBasic {
public:
    using OverlapCallback = std::function<Bool(Ref<NxBasic>, Float, Float, Bool, Ref<NxCamera>)>;
    using BasicVisitor = std::function<void(const Ref<NxBasic>&)>;
    enum class Pass { All, Exists, Alive };

    // Slots looked at by every group's searches for a member or an empty slot, in all: what a
    // dense screen's adds and removes cost is counted, not timed.
    static inline std::uint64_t slotProbes = 0;

    // Slots in use (one past the highest slot ever filled), and the member in a slot.
    virtual Int get_length() const = 0;
    virtual Ref<NxBasic> basicMemberAt(Int index) const = 0;
    // Visits the members that pass, sub-groups' members before the sub-group itself.
    virtual void walk(const BasicVisitor& fn, Pass pass, Bool recurse) = 0;

    // The group an object stands for: itself when a group, its inner group when a sprite
    // group; null for anything else.
    static NxTypedGroupBase* resolveGroup(NxBasic* object);
    // True at the first member for which callback is true.
    static Bool overlaps(const OverlapCallback& callback, NxTypedGroupBase* group, Float x, Float y,
                         Bool inScreenSpace, Ref<NxCamera> camera);
};

// ---- NxTypedGroup

template <class T> class NxTypedGroup : public NxTypedGroupBase {
public:
    static const rt::ClassInfo& staticClass();
    const rt::ClassInfo& classInfo() const override { return staticClass(); }

    using Member = Ref<T>;
    using Factory = std::function<Ref<T>()>;
    using Visitor = std::function<void(const Ref<T>&)>;

    // Shared: other holders (and code by name) may change it, so length is brought back within
    // its size before every operation that relies on it.
    ArrayRef<Member> members;
    Int maxSize = 0; // 0: unlimited
    Int length = 0;  // one past the highest slot filled, empty slots below it included; <= members' size
    Ref<NxSignal1<Member>> _memberAdded;
    Ref<NxSignal1<Member>> _memberRemoved;
    Int _marker = 0; // ring position of recycle when maxSize > 0

    void construct(Int maxSize = 0) {
        _marker = 0;
        length = 0;
        NxBasic::construct();
        members = rt::newArray<Member>();
        set_maxSize(maxSize == INT32_MIN ? INT32_MAX : std::abs(maxSize));
        nexusType = NxType::GROUP;
    }

    Int set_maxSize(Int size) {
        syncLength();
        maxSize = size == INT32_MIN ? INT32_MAX : std::abs(size);
        if (_marker >= maxSize) _marker = 0;
        if (maxSize == 0 || !members || maxSize >= length) return maxSize;
        for (Int i = maxSize; i < length && static_cast<size_t>(i) < members->size(); ++i) {
            Member member = at(i);
            if (!member) continue;
            rt::ListPass::keep(member);
            if (_memberRemoved) _memberRemoved->dispatch1(member);
            member->destroy();
        }
        NxArrayUtil::setLength(members, maxSize);
        length = static_cast<Int>(members->size());
        return maxSize;
    }

    Member add(Member object) {
        if (!object) return nullptr;
        if (!members) return object; // destroyed: refused like a full group
        if (isMember(object.get())) return object;
        syncLength();
        Int slot = getFirstNull();
        if (slot >= 0) {
            (*members)[static_cast<size_t>(slot)] = object;
            _nullFreeBelow = slot + 1;
        } else {
            if (maxSize > 0 && length >= maxSize) return object;
            members->push_back(object);
            length = static_cast<Int>(members->size());
        }
        _memberSet.insert(object.get());
        noteShape();
        if (_memberAdded) _memberAdded->dispatch1(object);
        return object;
    }

    // Takes out, in one pass over the slots, every member for which pick is true: what a
    // remove of each would do, without a search per member.
    Int removeWhere(const std::function<Bool(const Member&)>& pick, Bool splice = false) {
        if (!members || !pick) return 0;
        if (!shapeKnown()) refreshShape();
        syncLength();
        std::vector<Member> taken;
        size_t kept = 0;
        Int takenBelowLength = 0, keptBelowHint = 0;
        for (size_t i = 0; i < members->size(); ++i) {
            Member& slot = (*members)[i];
            if (slot && pick(slot)) {
                taken.push_back(slot);
                if (static_cast<Int>(i) < length) ++takenBelowLength;
                slot = nullptr;
                if (!splice) _nullFreeBelow = std::min(_nullFreeBelow, static_cast<Int>(i));
                if (splice) continue;
            }
            if (splice && kept != i) (*members)[kept] = std::move(slot);
            if (static_cast<Int>(i) < _nullFreeBelow) ++keptBelowHint;
            ++kept;
        }
        if (taken.empty()) return 0;
        if (splice) {
            members->resize(kept);
            length -= takenBelowLength;
            _nullFreeBelow = keptBelowHint; // the slots kept below it, moved down, are the prefix
        }
        for (const Member& member : taken) {
            _memberSet.erase(member.get());
            rt::ListPass::keep(member); // a running pass may be working on it
        }
        noteShape();
        if (_memberRemoved)
            for (const Member& member : taken)
                _memberRemoved->dispatch1(member);
        return static_cast<Int>(taken.size());
    }

    Member remove(Member object, Bool splice = false) {
        // Null is never a member; searching for it would find an empty slot.
        if (!object || !members) return nullptr;
        if (!isMember(object.get())) return nullptr;
        Int index = indexOf(object.get());
        if (index < 0) return nullptr;
        syncLength();
        rt::ListPass::keep(object); // a running pass may be working on it
        if (splice) {
            members->erase(members->begin() + index);
            if (index < length) --length;
        } else {
            (*members)[static_cast<size_t>(index)] = nullptr;
        }
        if (!splice)
            _nullFreeBelow = std::min(_nullFreeBelow, index);
        else if (index < _nullFreeBelow)
            --_nullFreeBelow; // the slots above it moved down one
        _memberSet.erase(object.get());
        noteShape();
        if (_memberRemoved) _memberRemoved->dispatch1(object);
        return object;
    }

    // Replaces oldObject in its slot; null when it is not a member.
    Member replace(Member oldObject, Member newObject) {
        if (!oldObject || !members) return nullptr;
        if (!isMember(oldObject.get())) return nullptr;
        Int index = indexOf(oldObject.get());
        if (index < 0) return nullptr;
        rt::ListPass::keep(oldObject);
        (*members)[static_cast<size_t>(index)] = newObject;
        _memberSet.erase(oldObject.get());
        if (newObject) _memberSet.insert(newObject.get());
        if (!newObject) _nullFreeBelow = std::min(_nullFreeBelow, index);
        noteShape();
        if (_memberRemoved) _memberRemoved->dispatch1(oldObject);
        if (_memberAdded && newObject) _memberAdded->dispatch1(newObject);
        return newObject;
    }

    // A dead member made alive again, else a new one (factory first, then objectClass).
    Member recycle(const rt::ClassInfo* objectClass = nullptr, Factory factory = nullptr, Bool force = false,
                   Bool revive = true) {
        syncLength();
        if (maxSize > 0) {
            if (length < maxSize) return recycleCreate(objectClass, factory);
            // The ring hands out slots in order, live members included; an empty slot (left by
            // a remove without splice) is passed over rather than revived.
            for (Int tries = 0; tries < maxSize; ++tries) {
                Member member = at(_marker);
                _marker = rt::wrapAdd(_marker, 1);
                if (_marker >= maxSize) _marker = 0;
                if (!member) continue;
                if (revive) member->revive();
                return member;
            }
            return nullptr;
        }
        if (Member member = getFirstAvailable(objectClass, force)) {
            if (revive) member->revive();
            return member;
        }
        return recycleCreate(objectClass, factory);
    }

    void clear() {
        length = 0;
        if (!members) return;
        if (rt::ListPass::running())
            for (const Member& member : *members)
                rt::ListPass::keep(member);
        if (_memberRemoved)
            for (size_t i = 0; i < members->size(); ++i)
                if (Member member = (*members)[i]) _memberRemoved->dispatch1(member);
        NxArrayUtil::clearArray(members);
        _memberSet.clear();
        _nullFreeBelow = 0;
        noteShape();
    }

    Member getFirstAvailable(const rt::ClassInfo* objectClass = nullptr, Bool force = false) const {
        for (Int i = 0; i < length; ++i) {
            Member member = at(i);
            if (!member || member->exists) continue;
            if (objectClass) {
                if (!member->classInfo().isA(*objectClass)) continue;
                if (force && member->classInfo().name() != objectClass->name()) continue;
            }
            return member;
        }
        return nullptr;
    }

    // Only a slot below the array's size: one past it would be written out of bounds. The walk
    // starts where an empty slot may first be: every one the group makes moves the hint back.
    Int getFirstNull() {
        const Int end = members ? std::min<Int>(length, static_cast<Int>(members->size())) : 0;
        if (!shapeKnown()) refreshShape();
        for (Int i = std::clamp<Int>(_nullFreeBelow, 0, end); i < end; ++i) {
            ++slotProbes;
            if (!(*members)[static_cast<size_t>(i)]) {
                _nullFreeBelow = i;
                return i;
            }
        }
        if (_nullFreeBelow < end) _nullFreeBelow = end;
        return -1;
    }

    void forEach(const Visitor& fn, Bool recurse = false) { walkTyped(fn, Pass::All, recurse); }
    void forEachAlive(const Visitor& fn, Bool recurse = false) { walkTyped(fn, Pass::Alive, recurse); }
    void forEachExists(const Visitor& fn, Bool recurse = false) { walkTyped(fn, Pass::Exists, recurse); }

    // Both passes hold members by plain pointer: what drops one while they run keeps it until
    // they end (rt::ListPass).
    void update(Float elapsed) override {
        rt::ListPass pass;
        syncLength();
        for (Int i = 0; i < length; ++i) {
            prefetchAhead(i, false);
            T* member = memberAt(i);
            if (member && member->exists && member->active) member->update(elapsed);
        }
    }

    void draw() override {
        // Members without cameras of their own draw on this group's cameras.
        struct Restore {
            ArrayRef<Ref<NxCamera>> saved = NxCamera::_defaultCameras;
            ~Restore() { NxCamera::_defaultCameras = saved; }
        } restore;
        if (auto cams = get_cameras()) NxCamera::_defaultCameras = cams;
        rt::ListPass pass;
        syncLength();
        for (Int i = 0; i < length; ++i) {
            prefetchAhead(i, true);
            T* member = memberAt(i);
            if (member && member->exists && member->visible) member->draw();
        }
    }

    void kill() override {
        syncLength();
        for (Int i = 0; i < length; ++i) {
            Member member = at(i);
            if (member && member->exists) member->kill();
        }
        NxBasic::kill();
    }

    void revive() override {
        syncLength();
        for (Int i = 0; i < length; ++i) {
            Member member = at(i);
            if (member && !member->exists) member->revive();
        }
        NxBasic::revive();
    }

    void destroy() override {
        NxBasic::destroy();
        _memberAdded = NxDestroyUtil::destroy(_memberAdded);
        _memberRemoved = NxDestroyUtil::destroy(_memberRemoved);
        if (members) {
            for (Int i = 0; i < length; ++i)
                if (Member member = at(i)) member->destroy();
            rt::ListPass::keep(members);
            members = nullptr;
        }
        length = 0;
        _memberSet.clear();
        _shapeArray = nullptr;
    }

    // Writes by name: members through the setter keep length in step, length stays within them.
    void set_members(ArrayRef<Member> value) {
        rt::ListPass::keep(members);
        members = std::move(value);
        length = members ? static_cast<Int>(members->size()) : 0;
    }
    void set_length(Int value) {
        length = value;
        syncLength();
    }

    Int get_length() const override { return length; }
    Ref<NxBasic> basicMemberAt(Int index) const override { return at(index); }

    void walk(const BasicVisitor& fn, Pass pass, Bool recurse) override {
        // Length and members are read again before every step, so the callback may change them.
        syncLength();
        for (Int i = 0; i < length; ++i) {
            Member member = at(i);
            if (!member) continue;
            if (pass == Pass::Exists && !member->exists) continue;
            if (pass == Pass::Alive && !(member->exists && member->alive)) continue;
            if (recurse)
                if (NxTypedGroupBase* group = resolveGroup(member.get())) group->walk(fn, pass, recurse);
            fn(member);
        }
    }

private:
    // What add and remove know of the members: the set of them, and that no slot below
    // _nullFreeBelow is empty. Both hold while the array is the one, of the size, they last
    // saw: code that changes the array itself (an append to an emptied group, a push by name,
    // a new array) changes one of those, and they are made again from the slots. A sort in
    // place keeps both true; a slot written in place by name is seen at the next change of size.
    std::unordered_set<const T*> _memberSet;
    Int _nullFreeBelow = 0;
    const void* _shapeArray = nullptr;
    size_t _shapeSize = 0;

    bool shapeKnown() const {
        return members && _shapeArray == members.get() && _shapeSize == members->size();
    }
    void noteShape() {
        _shapeArray = members.get();
        _shapeSize = members ? members->size() : 0;
    }
    void refreshShape() {
        _memberSet.clear();
        _nullFreeBelow = 0;
        if (members)
            for (const Member& member : *members)
                if (member) _memberSet.insert(member.get());
        noteShape();
    }
    bool isMember(const T* object) {
        if (!shapeKnown()) refreshShape();
        return _memberSet.count(object) > 0;
    }

    void syncLength() {
        const Int size = members ? static_cast<Int>(std::min<size_t>(members->size(), INT32_MAX)) : 0;
        length = std::clamp<Int>(length, 0, size);
    }

    // Members lie scattered over the heap: a pass over a large group waits on memory for each.
    // Asking for a member a few slots ahead lets that wait overlap the work on the current one:
    // the member itself comes first, then (once it is near) what the pass at hand reads
    // through its fields.
    void prefetchAhead(Int index, Bool forDraw) const {
        constexpr size_t ahead = 16, lines = 11;
        if (!members) return;
        const auto& list = *members;
        const size_t i = static_cast<size_t>(index);
        if (i + ahead < list.size())
            if (const char* object = reinterpret_cast<const char*>(list[i + ahead].get()))
                for (size_t line = 0; line <= lines; ++line)
                    __builtin_prefetch(object + 64 * line - 64);
        if (i + ahead / 2 < list.size() && list[i + ahead / 2]) list[i + ahead / 2]->prefetch(0, forDraw);
        if (i + ahead / 4 < list.size() && list[i + ahead / 4]) list[i + ahead / 4]->prefetch(1, forDraw);
    }

    T* memberAt(Int index) const {
        if (!members || index < 0 || static_cast<size_t>(index) >= members->size()) return nullptr;
        return (*members)[static_cast<size_t>(index)].get();
    }

    Member at(Int index) const {
        if (!members || index < 0 || static_cast<size_t>(index) >= members->size()) return nullptr;
        return (*members)[static_cast<size_t>(index)];
    }

    Int indexOf(const T* object) const {
        if (!members) return -1;
        for (size_t i = 0; i < members->size(); ++i) {
            ++slotProbes;
            if ((*members)[i].get() == object) return static_cast<Int>(i);
        }
        return -1;
    }

    void walkTyped(const Visitor& fn, Pass pass, Bool recurse) {
        walk(
            [&fn](const Ref<NxBasic>& basic) {
                // Members of a nested group of another type that are not a T are passed over.
                if (auto member = std::dynamic_pointer_cast<T>(basic)) fn(member);
            },
            pass, recurse);
    }

    Member recycleCreate(const rt::ClassInfo* objectClass, const Factory& factory) {
        Member object;
        if (factory)
            object = factory();
        else if (objectClass)
            object = std::dynamic_pointer_cast<T>(objectClass->create());
        if (!object) return nullptr;
        add(object);
        return object;
    }
};

// The group of plain root objects; every state is one.
using NxGroup = NxTypedGroup<NxBasic>;

// ---- iterator

// Walks a member array, skipping empty slots and members the filter rejects; stops at the
// length the array had when the iterator was made.
template <class T> class NxTypedGroupIterator {
public:
    using Filter = std::function<Bool(const Ref<T>&)>;

    ArrayRef<Ref<T>> _groupMembers;
    Filter _filter;
    Int _cursor = 0;
    Int _length = 0;

    explicit NxTypedGroupIterator(ArrayRef<Ref<T>> groupMembers, Filter filter = nullptr)
        : _groupMembers(std::move(groupMembers)), _filter(std::move(filter)),
          _length(_groupMembers ? static_cast<Int>(_groupMembers->size()) : 0) {}

    Bool hasNext() {
        while (_cursor < _length) {
            Ref<T> member = slot(_cursor);
            if (member && (!_filter || _filter(member))) break;
            ++_cursor;
        }
        return _cursor < _length;
    }

    Ref<T> next() {
        if (!hasNext()) return nullptr;
        return slot(_cursor++);
    }

private:
    Ref<T> slot(Int index) const {
        if (!_groupMembers || static_cast<size_t>(index) >= _groupMembers->size()) return nullptr;
        return (*_groupMembers)[static_cast<size_t>(index)];
    }
};

// Reflection of each group type: the members shared by every instantiation.
template <class T> const rt::ClassInfo& NxTypedGroup<T>::staticClass() {
    static rt::ClassInfo* info = [] {
        using G = NxTypedGroup<T>;
        auto* created =
            new rt::ClassInfo(std::is_same_v<T, NxBasic> ? "nexus.group.NxGroup" : "nexus.group.NxTypedGroup",
                              &NxBasic::staticClass());
        rt::ClassBuilder<G> r(*created);
        r.computed(
            "members", [](G& g) { return g.members; }, &G::set_members);
        r.property("maxSize", &G::maxSize, &G::set_maxSize);
        r.computed(
            "length", [](G& g) { return g.length; }, &G::set_length);
        r.field("_marker", &G::_marker);
        r.method("add", &G::add);
        r.method("remove", &G::remove, rt::defaults(false));
        r.method("replace", &G::replace);
        r.method("clear", &G::clear);
        r.method("getFirstNull", &G::getFirstNull);
        r.method("kill", &G::kill);
        r.method("revive", &G::revive);
        r.method("update", &G::update);
        r.method("draw", &G::draw);
        r.method("destroy", &G::destroy);
        r.method("set_maxSize", &G::set_maxSize);
        // By name, the object class is given by its dotted name, the factory and the visitors
        // as functions; arguments left out (or null) take the defaults of a call in code.
        auto classArg = [](const rt::Args& a, size_t i) -> const rt::ClassInfo* {
            return i < a.size() && a[i].isString() ? rt::Reflect::findClass(a[i].asString()) : nullptr;
        };
        auto boolArg = [](const rt::Args& a, size_t i, Bool fallback) {
            return i < a.size() && !a[i].isNull() ? a[i].toBool() : fallback;
        };
        auto visitorArg = [](const rt::Args& a) -> Visitor {
            rt::Function fn = !a.empty() && a[0].isFunction() ? a[0].asFunction() : rt::Function();
            if (!fn) return [](const Ref<T>&) {};
            return [fn](const Ref<T>& member) { fn({rt::Dynamic(member)}); };
        };
        r.methodWith("recycle", [classArg, boolArg](G& g, const rt::Args& a) {
            Factory factory;
            if (a.size() > 1 && a[1].isFunction()) {
                rt::Function fn = a[1].asFunction();
                factory = [fn]() { return fn({}).as<T>(); };
            }
            return g.recycle(classArg(a, 0), factory, boolArg(a, 2, false), boolArg(a, 3, true));
        });
        r.methodWith("getFirstAvailable", [classArg, boolArg](G& g, const rt::Args& a) {
            return g.getFirstAvailable(classArg(a, 0), boolArg(a, 1, false));
        });
        r.methodWith("forEach", [visitorArg, boolArg](G& g, const rt::Args& a) {
            g.forEach(visitorArg(a), boolArg(a, 1, false));
            return rt::Dynamic();
        });
        r.methodWith("forEachAlive", [visitorArg, boolArg](G& g, const rt::Args& a) {
            g.forEachAlive(visitorArg(a), boolArg(a, 1, false));
            return rt::Dynamic();
        });
        r.methodWith("forEachExists", [visitorArg, boolArg](G& g, const rt::Args& a) {
            g.forEachExists(visitorArg(a), boolArg(a, 1, false));
            return rt::Dynamic();
        });
        if constexpr (std::is_same_v<T, NxBasic>) r.factory();
        return created;
    }();
    return *info;
}
