#pragma once
// The root of every engine and game object, and the one way to create them.
//
// Objects are held as Ref<T> (a shared pointer). make<T>(args...) default-constructs
// the object and then runs T::construct(args...) on the complete object, so that
// virtual calls made while constructing reach the overrides and shared_from_this works.

#include <memory>
#include <string>
#include <utility>

namespace rt {

class ClassInfo;

template <class T> using Ref = std::shared_ptr<T>;

template <class T> using WeakRef = std::weak_ptr<T>;

class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object() = default;

    // The constructor's steps; subclasses declare their own and call Base::construct(...).
    void construct() {}

    static const ClassInfo& staticClass();
    virtual const ClassInfo& classInfo() const;

    // Text of the object when converted to a string ("[object nexus.NxSprite]" by default).
    virtual std::string toString() const;

    template <class T> Ref<T> selfAs() { return std::static_pointer_cast<T>(shared_from_this()); }
    template <class T> Ref<const T> selfAs() const {
        return std::static_pointer_cast<const T>(shared_from_this());
    }
};

template <class T, class... Args> Ref<T> make(Args&&... args) {
    Ref<T> object = std::make_shared<T>();
    object->construct(std::forward<Args>(args)...);
    return object;
}

template <class T, class U> Ref<T> cast(const Ref<U>& from) {
    return std::dynamic_pointer_cast<T>(from);
}

} // namespace rt

using rt::make;
using rt::Ref;
using rt::WeakRef;
