#pragma once
// Shortening, emptying and comparing arrays in place.

#include <type_traits>

#include "runtime/Array.h"

class NxArrayUtil {
public:
    // Removes elements from the end until the length is newLength; never lengthens, and a
    // negative length changes nothing.
    template <class T> static ArrayRef<T> setLength(const ArrayRef<T>& array, Int newLength) {
        if (!array || newLength < 0) return array;
        while (array->size() > static_cast<size_t>(newLength))
            array->pop_back();
        return array;
    }

    // Empties the array from the end; with recursive, every removed element that is itself
    // an array is emptied too.
    template <class T> static ArrayRef<T> clearArray(const ArrayRef<T>& array, Bool recursive = false) {
        if (!array) return array;
        while (!array->empty()) {
            T item = std::move(array->back());
            array->pop_back();
            if (recursive) clearElement(item);
        }
        return array;
    }

    // The same for an array held in a Dynamic; anything else is returned unchanged.
    static const rt::Dynamic& clearArray(const rt::Dynamic& array, Bool recursive = false) {
        if (!array.isArray()) return array;
        rt::Array& items = array.asArray();
        while (!items.empty()) {
            rt::Dynamic item = std::move(items.back());
            items.pop_back();
            if (recursive) clearArray(item, true);
        }
        return array;
    }

    // Same length and equal elements by the runtime's value equality (objects by identity).
    // Two nulls are equal.
    template <class T> static Bool equals(const ArrayRef<T>& arrayA, const ArrayRef<T>& arrayB) {
        if (!arrayA || !arrayB) return !arrayA && !arrayB;
        if (arrayA->size() != arrayB->size()) return false;
        for (size_t i = 0; i < arrayA->size(); ++i) {
            if (!same((*arrayA)[i], (*arrayB)[i])) return false;
        }
        return true;
    }

private:
    template <class T> struct IsArray : std::false_type {};
    template <class U> struct IsArray<ArrayRef<U>> : std::true_type {};

    template <class T> static void clearElement(T& item) {
        if constexpr (std::is_same_v<T, rt::Dynamic> || IsArray<T>::value) clearArray(item, true);
    }

    // Typed elements compare by value (Refs and pointers by identity); Dynamic ones by the
    // runtime's rules.
    template <class T> static Bool same(const T& a, const T& b) {
        if constexpr (std::is_same_v<T, rt::Dynamic>)
            return a.equals(b);
        else
            return a == b;
    }
};
