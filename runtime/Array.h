#pragma once
// A nullable, shared, growable array: the object model's array type. Two holders of one
// ArrayRef see each other's changes, and null is distinct from empty.

#include <memory>
#include <vector>

#include "runtime/Dynamic.h"

namespace rt {

template <class T> using ArrayRef = std::shared_ptr<std::vector<T>>;

template <class T> ArrayRef<T> newArray(std::vector<T> items = {}) {
    return std::make_shared<std::vector<T>>(std::move(items));
}

template <class T> struct Convert<ArrayRef<T>> {
    static Dynamic to(const ArrayRef<T>& v) { return v ? Convert<std::vector<T>>::to(*v) : Dynamic(); }
    static ArrayRef<T> from(const Dynamic& v) {
        return v.isArray() ? newArray(Convert<std::vector<T>>::from(v)) : nullptr;
    }
};

// Raw pointers to objects (pooled values, owner back-pointers) convert like references.
template <class T> struct Convert<T*, std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static Dynamic to(T* v) { return v ? Dynamic(v->template selfAs<T>()) : Dynamic(); }
    static T* from(const Dynamic& v) { return v.as<T>().get(); }
};

} // namespace rt

using rt::ArrayRef;
