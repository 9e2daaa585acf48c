#pragma once
// The recycling store of small objects taken and dropped many times per frame.
//
// A pool owns every object it has built or taken back for the life of the program and
// hands them out as plain pointers. Objects come back destroyed and are reused as they are.
// What it builds comes from a slab of its kind (see NxSlab).

#include <unordered_map>
#include <vector>

#include "nexus/util/INxDestroyable.h"
#include "nexus/util/NxSlab.h"
#include "runtime/Object.h"

// Implemented by objects that return themselves to their pool.
class INxPooled : public INxDestroyable {
public:
    virtual void put() = 0;
};

// Marker of pool classes.
class INxPool {
public:
    virtual ~INxPool() = default;
};

template <class T> class NxPool : public INxPool {
public:
    // Objects in the pool are _pool[0 .. _count - 1]; later slots are stale.
    std::vector<T*> _pool;
    int _count = 0;

    T* get() {
        if (_count == 0) {
            // What make<T> does, in a slab: the objects a pool builds are kept for good, and
            // those built together (one object's helpers) then lie together.
            Ref<T> created = std::allocate_shared<T>(NxSlabAllocator<T>());
            created->construct();
            owned_.emplace(created.get(), created);
            return created.get();
        }
        --_count;
        return static_cast<size_t>(_count) < _pool.size() ? _pool[static_cast<size_t>(_count)] : nullptr;
    }

    // No membership test: returning the same object twice stores it twice.
    void putUnsafe(T* obj) {
        if (!obj) return;
        obj->destroy();
        store(obj);
    }

    // Ignored when obj is already pooled; a stale slot does not count.
    void put(T* obj) {
        if (!obj) return;
        for (size_t i = 0; i < _pool.size(); ++i) {
            if (_pool[i] == obj) {
                if (static_cast<int>(i) < _count) return;
                break;
            }
        }
        obj->destroy();
        store(obj);
    }

    int length() const { return _count; }
    // Objects handed out and not yet given back (adopted ones included).
    int inUse() const { return static_cast<int>(owned_.size()) - _count; }

    // Takes obj into use as if get had handed it out: an object made elsewhere (make<T>) is
    // kept alive from now on, and one lying in the pool leaves it. For a pooled field written
    // by name, so that dropping the writer's Ref cannot leave the field dangling.
    T* adopt(T* obj) {
        if (!obj) return nullptr;
        for (int i = 0; i < _count && static_cast<size_t>(i) < _pool.size(); ++i) {
            if (_pool[static_cast<size_t>(i)] != obj) continue;
            _pool[static_cast<size_t>(i)] = _pool[static_cast<size_t>(_count - 1)];
            --_count;
            break;
        }
        keep(obj);
        if constexpr (requires { obj->_inPool = false; }) obj->_inPool = false;
        // A field's value is not handed back by the first operation that reads it.
        if constexpr (requires { obj->_weak = false; }) obj->_weak = false;
        return obj;
    }

private:
    // An object made elsewhere and handed in stays alive for the pool's life.
    void keep(T* obj) {
        if (owned_.contains(obj)) return;
        if (auto self = obj->weak_from_this().lock()) owned_.emplace(obj, std::static_pointer_cast<T>(self));
    }

    void store(T* obj) {
        keep(obj);
        if (static_cast<size_t>(_count) < _pool.size())
            _pool[static_cast<size_t>(_count)] = obj;
        else
            _pool.push_back(obj);
        ++_count;
    }

    std::unordered_map<const T*, Ref<T>> owned_; // keeps every object the pool has held alive
};
