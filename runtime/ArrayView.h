#pragma once
// A typed array seen from code that works by name (reflection, scripts, tweens).
//
// An object's typed array field (a group's members, a camera list) is read by name as a view
// of the very array the field holds, so a write through it reaches the field, as arrays'
// reference semantics ask. Dynamic's element operations (at, setAt, push, size) and its text
// work on views as on plain arrays; a bridge that needs the elements finds the view with
// `value.as<rt::ArrayView>()`. A write of a value that is not of the element type is refused
// with rt::Error rather than stored as a null.

#include <string>

#include "runtime/Dynamic.h"

namespace rt {

class ArrayView : public Object {
public:
    virtual size_t length() const = 0;
    // Null past the end.
    virtual Dynamic get(size_t index) const = 0;
    // Grows the array with its element type's zero value up to index, as plain arrays do.
    virtual void set(size_t index, const Dynamic& value) = 0;
    virtual void push(const Dynamic& value) = 0;
    // The array seen: two views of one array are the same reference.
    virtual const void* target() const = 0;

    std::string toString() const override;
};

} // namespace rt
