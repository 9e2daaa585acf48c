#pragma once
// The release idiom: every function returns null typed as its argument, so that a destroy
// releases a field in one step:  timer = NxDestroyUtil::destroy(timer);
//
// Objects may be held as Ref<T> or as plain pointers (pooled values). Arrays are walked by
// index with the length read before every step, since a release may shrink the array.
// The bitmap and display-container helpers are templates over anything with the display
// framework's operations (dispose, width, height, contains, removeChild).

#include <vector>

#include "runtime/Array.h"

class NxDestroyUtil {
public:
    template <class P> static P destroy(const P& object) {
        if (object) object->destroy();
        return nullptr;
    }

    // Destroys every element that is not null and empties the array (other holders see it
    // empty; the array itself is not released).
    template <class P> static ArrayRef<P> destroyArray(const ArrayRef<P>& array) {
        if (array) releaseAll(*array, [](const P& e) { e->destroy(); });
        return nullptr;
    }

    // Returns a pooled object to its pool.
    template <class P> static P put(const P& object) {
        if (object) object->put();
        return nullptr;
    }

    template <class P> static ArrayRef<P> putArray(const ArrayRef<P>& array) {
        if (array) releaseAll(*array, [](const P& e) { e->put(); });
        return nullptr;
    }

    template <class B> static B dispose(const B& bitmap) {
        if (bitmap) bitmap->dispose();
        return nullptr;
    }

    // Keeps a bitmap only when its size is exactly width x height; otherwise disposes it.
    template <class B> static B disposeIfNotEqual(const B& bitmap, Float width, Float height) {
        if (bitmap && widthOf(bitmap) == width && heightOf(bitmap) == height) return bitmap;
        return dispose(bitmap);
    }

    // A display container's contains() is also true for itself and for deeper descendants,
    // which its removeChild refuses with an error; only a direct child is removed.
    template <class Container, class Child>
    static Child removeChild(const Container& parent, const Child& child) {
        if (!parent || !child || !parent->contains(child)) return nullptr;
        if constexpr (requires { child->get_parent(); }) {
            if (child->get_parent() != parent) return nullptr;
        }
        parent->removeChild(child);
        return nullptr;
    }

private:
    template <class P, class Release> static void releaseAll(std::vector<P>& items, Release release) {
        for (size_t i = 0; i < items.size(); ++i) {
            P item = items[i]; // held: the release may touch the array
            if (item) release(item);
        }
        items.clear();
    }

    // The size read either as a field or through a getter.
    template <class B> static Float widthOf(const B& bitmap) {
        if constexpr (requires { bitmap->width(); })
            return static_cast<Float>(bitmap->width());
        else
            return static_cast<Float>(bitmap->width);
    }
    template <class B> static Float heightOf(const B& bitmap) {
        if constexpr (requires { bitmap->height(); })
            return static_cast<Float>(bitmap->height());
        else
            return static_cast<Float>(bitmap->height);
    }
};
