#pragma once
// A nullable, shared, growable array: the object model's array type. Two holders of one
// ArrayRef see each other's changes, and null is distinct from empty.
//
// Sections: ArrayRef, values stored from by-name code, the typed view, conversions.

#include <memory>
#include <string>
#include <vector>

#include "runtime/ArrayView.h"
#include "runtime/Dynamic.h"
#include "runtime/Error.h"
#include "runtime/ListPass.h"

namespace rt {

template <class T> using ArrayRef = std::shared_ptr<std::vector<T>>;

template <class T> ArrayRef<T> newArray(std::vector<T> items = {}) {
    return std::make_shared<std::vector<T>>(std::move(items));
}

// ---- values stored from by-name code

// True for the raw pointers to objects that pooled values and owner back-pointers use.
template <class T>
inline constexpr bool isObjectPointer =
    std::is_pointer_v<T>&& std::is_base_of_v<Object, std::remove_pointer_t<T>>;

// A value that by-name code stores in a field or an array element. Object references of the
// wrong type are refused instead of turning into nulls. A raw pointer must not outlive the
// Dynamic that brought it: the class of a pooled value names its pool's keeper,
// `static T* adopt(const Ref<T>&)`, which keeps the object alive from then on; a raw pointer
// of any other class cannot be stored by name.
template <class T> T storedValue(const Dynamic& value, const std::string& where) {
    if constexpr (isObjectPointer<T> || requires { typename T::element_type; }) {
        using E = std::conditional_t<isObjectPointer<T>, std::remove_pointer_t<T>,
                                     typename std::pointer_traits<T>::element_type>;
        if constexpr (std::is_base_of_v<Object, E>) {
            if (value.isNull()) return nullptr;
            Ref<E> object = value.as<E>();
            if (!object) throw Error("Cannot store " + value.toString() + " in " + where, value);
            if constexpr (!isObjectPointer<T>) {
                return object;
            } else if constexpr (requires { E::adopt(object); }) {
                return E::adopt(object);
            } else {
                throw Error("Cannot store a plain reference in " + where + " by name", value);
            }
        } else {
            return fromDynamic<T>(value);
        }
    } else {
        return fromDynamic<T>(value);
    }
}

// ---- the typed view

template <class T> class TypedArrayView : public ArrayView {
public:
    ArrayRef<T> items;

    void construct(ArrayRef<T> items) { this->items = std::move(items); }

    size_t length() const override { return items->size(); }
    Dynamic get(size_t index) const override {
        return index < items->size() ? Convert<T>::to((*items)[index]) : Dynamic();
    }
    void set(size_t index, const Dynamic& value) override {
        T stored = storedValue<T>(value, "an array element");
        if (index >= items->max_size()) throw Error("Array index " + std::to_string(index) + " out of range");
        if (index >= items->size()) items->resize(index + 1);
        // A pass over this list may be working on the element replaced.
        if constexpr (requires { typename T::element_type; }) ListPass::keep((*items)[index]);
        (*items)[index] = std::move(stored);
    }
    void push(const Dynamic& value) override { items->push_back(storedValue<T>(value, "an array element")); }
    const void* target() const override { return items.get(); }
};

// ---- conversions

template <class T> struct Convert<ArrayRef<T>> {
    static Dynamic to(const ArrayRef<T>& v) { return v ? Dynamic(make<TypedArrayView<T>>(v)) : Dynamic(); }
    // A view of an array of this type gives that array itself; any other array, a copy.
    static ArrayRef<T> from(const Dynamic& v) {
        if (auto view = v.as<TypedArrayView<T>>()) return view->items;
        if (v.isArray() || v.as<ArrayView>()) return newArray(Convert<std::vector<T>>::from(v));
        return nullptr;
    }
};

// Arrays of values are the Dynamic array type itself: shared, never copied.
template <> struct Convert<ArrayRef<Dynamic>> {
    static Dynamic to(const ArrayRef<Dynamic>& v) { return v ? Dynamic::shared(v) : Dynamic(); }
    static ArrayRef<Dynamic> from(const Dynamic& v) {
        if (v.isArray()) return v.sharedArray();
        if (v.as<ArrayView>()) return newArray(Convert<std::vector<Dynamic>>::from(v));
        return nullptr;
    }
};

// Raw pointers to objects (pooled values, owner back-pointers) convert like references. Only
// for the length of a call: a field stores them through storedValue.
template <class T> struct Convert<T*, std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static Dynamic to(T* v) { return v ? Dynamic(v->template selfAs<T>()) : Dynamic(); }
    static T* from(const Dynamic& v) { return v.as<T>().get(); }
};

} // namespace rt

using rt::ArrayRef;
