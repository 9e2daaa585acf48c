#pragma once
// Reflection: per-class information reached by name.
//
// A class that is reached by name declares RT_CLASS(Name) in its body and registers its
// members in one block in its .cpp:
//
//     RT_REFLECT(NxBasic, "nexus.NxBasic", rt::Object) {
//         r.field("ID", &NxBasic::ID);
//         r.property("visible", &NxBasic::visible, &NxBasic::set_visible);
//         r.method("kill", &NxBasic::kill);
//         r.factory();
//     }
//
// A property write by name runs the setter; a raw write stores the field alone. A call by
// name that leaves arguments out gives the registered defaults, else zero values (0, "",
// false, null); scripts and tweens rely on the defaults, so a method whose declaration has
// default arguments registers them too, trailing ones in order:
//
//     r.method("screenCenter", &NxObject::screenCenter, rt::defaults(NxAxes::XY));
//
// A raw pointer field (a pooled point) written by name is handed to its pool, which keeps it
// alive (see rt::storedValue). A method that hands out a fresh pooled object says so with
// r.pooledResult<NxPoint>("getPosition"); a caller by name that keeps no reference to the
// result (a script bridge converting it to its own value) calls it through
// Reflect::callMethodAndRelease, which gives the object back to its pool once read.
//
// Sections: member records, ClassInfo, ClassBuilder, Reflect, macros.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "runtime/Array.h"
#include "runtime/Dynamic.h"
#include "runtime/Error.h"

namespace rt {

// A number member (Float or Int) read and written as a Float with no Dynamic in between, for
// callers that resolve a member once and use it on every update (tweens, bound bars). Reads
// and writes exactly as the member's get and set do: an Int takes the checked conversion, a
// write goes through the property's setter. Empty for other members; set is empty for a
// member with no setter.
struct NumberAccess {
    std::function<Float(Object&)> get;
    std::function<void(Object&, Float)> set;
};

struct MemberInfo {
    std::string name;
    std::function<Dynamic(Object&)> get;
    std::function<void(Object&, const Dynamic&)> set;    // through the property's setter
    std::function<void(Object&, const Dynamic&)> rawSet; // the field alone
    NumberAccess number;
};

struct MethodInfo {
    std::string name;
    std::function<Dynamic(Object&, const Args&)> call;
    // Set for methods that hand out a fresh pooled object: gives it back to its pool.
    std::function<void(const Dynamic&)> releaseResult = nullptr;
};

struct StaticInfo {
    std::string name;
    std::function<Dynamic()> get;
    std::function<void(const Dynamic&)> set;
};

// A static function of a class (a factory, a reader), called by name with no object.
struct StaticMethodInfo {
    std::string name;
    std::function<Dynamic(const Args&)> call;
};

class ClassInfo {
public:
    ClassInfo(std::string name, const ClassInfo* parent) : name_(std::move(name)), parent_(parent) {}

    const std::string& name() const { return name_; }
    const ClassInfo* parent() const { return parent_; }
    bool isA(const ClassInfo& other) const;

    // Found through the class chain, nearest class first.
    const MemberInfo* findMember(const std::string& name) const;
    const MethodInfo* findMethod(const std::string& name) const;
    const StaticInfo* findStatic(const std::string& name) const;
    const StaticMethodInfo* findStaticMethod(const std::string& name) const;

    // This class's own members in registration order.
    const std::vector<MemberInfo>& members() const { return members_; }
    const std::vector<MethodInfo>& methods() const { return methods_; }
    const std::vector<StaticInfo>& statics() const { return statics_; }
    const std::vector<StaticMethodInfo>& staticMethods() const { return staticMethods_; }

    bool canCreate() const { return factory_ || argFactory_; }
    Ref<Object> create() const { return factory_ ? factory_() : argFactory_ ? argFactory_({}) : nullptr; }
    // With arguments for a class made with them; a class made without takes none.
    Ref<Object> create(const Args& args) const { return argFactory_ ? argFactory_(args) : create(); }

    void addMember(MemberInfo m);
    void addMethod(MethodInfo m);
    // This class's own method of that name, for amending its record; null when absent.
    MethodInfo* ownMethod(const std::string& name);
    void addStatic(StaticInfo s);
    void addStaticMethod(StaticMethodInfo m);
    void setFactory(std::function<Ref<Object>()> f) { factory_ = std::move(f); }
    void setArgFactory(std::function<Ref<Object>(const Args&)> f) { argFactory_ = std::move(f); }

private:
    std::string name_;
    const ClassInfo* parent_;
    std::vector<MemberInfo> members_;
    std::vector<MethodInfo> methods_;
    std::vector<StaticInfo> statics_;
    std::vector<StaticMethodInfo> staticMethods_;
    std::unordered_map<std::string, size_t> memberIndex_, methodIndex_, staticIndex_, staticMethodIndex_;
    std::function<Ref<Object>()> factory_;
    std::function<Ref<Object>(const Args&)> argFactory_;
};

// Values for a method's trailing parameters, used by calls by name that leave them out.
template <class... T> struct Defaults { std::array<Dynamic, sizeof...(T)> values; };

namespace detail {
// The object reference type a list field (std::vector or ArrayRef) holds, else void.
template <class T> struct ListedObject { using type = void; };
template <class E>
requires std::is_base_of_v<Object, E>
struct ListedObject<std::vector<Ref<E>>> {
    using type = Ref<E>;
};
template <class E>
requires std::is_base_of_v<Object, E>
struct ListedObject<ArrayRef<Ref<E>>> {
    using type = Ref<E>;
};

// What a write by name stores in a field of type T. An object of the wrong class, alone or
// in a list, is refused rather than stored as a null the game would then trip over.
template <class T> T fieldValue(const Dynamic& value, const std::string& name) {
    using Listed = typename ListedObject<T>::type;
    if constexpr (!std::is_void_v<Listed>) {
        if (value.isArray() || value.isObject())
            for (size_t i = 0; i < value.size(); ++i)
                storedValue<Listed>(value.at(i), "an element of field " + name);
        return fromDynamic<T>(value);
    } else {
        return storedValue<T>(value, "field " + name);
    }
}

template <class T> constexpr bool isNumber = std::is_same_v<T, Float> || std::is_same_v<T, Int>;

// What a write by name of the number v stores in a number of type T.
template <class T> T numberValue(Float v) {
    if constexpr (std::is_same_v<T, Int>)
        return floatToInt(v);
    else
        return v;
}

template <class T> Dynamic defaultValue(const T& value) {
    if constexpr (std::is_same_v<T, std::nullptr_t> || std::is_same_v<T, std::nullopt_t>)
        return Dynamic();
    else if constexpr (std::is_same_v<T, const char*>)
        return Dynamic(value);
    else
        return toDynamic(value);
}

// Parameter types that have a null of their own; a null passed by name for any other
// parameter that has a default takes the default rather than a zero value.
template <class T> struct HoldsNull : std::false_type {};
template <> struct HoldsNull<Dynamic> : std::true_type {};
template <class T> struct HoldsNull<T*> : std::true_type {};
template <class T> struct HoldsNull<std::shared_ptr<T>> : std::true_type {};
template <class T> struct HoldsNull<std::optional<T>> : std::true_type {};
template <class R, class... A> struct HoldsNull<std::function<R(A...)>> : std::true_type {};

// Argument i of a call by name: parameters from `first` on have defaults[i - first].
template <class A, size_t N>
std::decay_t<A> argument(const Args& args, size_t i, const std::array<Dynamic, N>& defaults, size_t first) {
    using T = std::decay_t<A>;
    static const Dynamic none;
    if constexpr (N > 0) { // with no defaults there is nothing to index (and GCC warns if we try)
        if (i >= first && (i >= args.size() || (args[i].isNull() && !HoldsNull<T>::value)))
            return fromDynamic<T>(defaults[i - first]);
    }
    return fromDynamic<T>(i < args.size() ? args[i] : none);
}

template <class C, class Fn, class R, class... A, size_t N, size_t... I>
Dynamic invoke(C& self, Fn fn, const Args& args, const std::array<Dynamic, N>& defaults,
               std::index_sequence<I...>) {
    constexpr size_t first = sizeof...(A) - N;
    if constexpr (std::is_void_v<R>) {
        (self.*fn)(argument<A>(args, I, defaults, first)...);
        return Dynamic();
    } else {
        return toDynamic((self.*fn)(argument<A>(args, I, defaults, first)...));
    }
}

template <class Fn, class R, class... A, size_t N, size_t... I>
Dynamic invokeStatic(Fn fn, const Args& args, const std::array<Dynamic, N>& defaults,
                     std::index_sequence<I...>) {
    constexpr size_t first = sizeof...(A) - N;
    if constexpr (std::is_void_v<R>) {
        fn(argument<A>(args, I, defaults, first)...);
        return Dynamic();
    } else {
        return toDynamic(fn(argument<A>(args, I, defaults, first)...));
    }
}

// make<C> with the arguments of a call by name, read as argument() reads a method's.
template <class C, class... A, size_t N, size_t... I>
Ref<C> makeWith(const Args& args, const std::array<Dynamic, N>& defaults, std::index_sequence<I...>) {
    constexpr size_t first = sizeof...(A) - N;
    return make<C>(argument<A>(args, I, defaults, first)...);
}

// Each default fits its parameter: catches a list shifted against the declaration.
template <class Params, size_t First, class... T, size_t... J>
constexpr bool defaultsFit(std::index_sequence<J...>) {
    return (std::is_constructible_v<std::decay_t<std::tuple_element_t<First + J, Params>>, T> && ...);
}
} // namespace detail

template <class... T> Defaults<std::decay_t<T>...> defaults(T&&... values) {
    return {{detail::defaultValue<std::decay_t<T>>(values)...}};
}

template <class C> class ClassBuilder {
public:
    explicit ClassBuilder(ClassInfo& info) : info_(info) {}

    // A plain field: reads and writes store the field.
    template <class B, class T> ClassBuilder& field(const char* name, T B::*member) {
        auto get = [member](Object& o) { return toDynamic(static_cast<C&>(o).*member); };
        auto set = [member, field = std::string(name)](Object& o, const Dynamic& v) {
            static_cast<C&>(o).*member = detail::fieldValue<T>(v, field);
        };
        NumberAccess number;
        if constexpr (detail::isNumber<T>) {
            number.get = [member](Object& o) { return static_cast<Float>(static_cast<C&>(o).*member); };
            number.set = [member](Object& o, Float v) {
                static_cast<C&>(o).*member = detail::numberValue<T>(v);
            };
        }
        info_.addMember({name, get, set, set, std::move(number)});
        return *this;
    }

    // A property: its field is read directly; a write goes through the setter.
    template <class B, class T, class Setter>
    ClassBuilder& property(const char* name, T B::*member, Setter setter) {
        auto get = [member](Object& o) { return toDynamic(static_cast<C&>(o).*member); };
        auto set = [setter, field = std::string(name)](Object& o, const Dynamic& v) {
            std::invoke(setter, static_cast<C&>(o), detail::fieldValue<T>(v, field));
        };
        auto raw = [member, field = std::string(name)](Object& o, const Dynamic& v) {
            static_cast<C&>(o).*member = detail::fieldValue<T>(v, field);
        };
        NumberAccess number;
        if constexpr (detail::isNumber<T>) {
            number.get = [member](Object& o) { return static_cast<Float>(static_cast<C&>(o).*member); };
            number.set = [setter](Object& o, Float v) {
                std::invoke(setter, static_cast<C&>(o), detail::numberValue<T>(v));
            };
        }
        info_.addMember({name, get, set, raw, std::move(number)});
        return *this;
    }

    // A property with no field of its own: getter and setter (setter may be null).
    template <class Getter, class Setter>
    ClassBuilder& computed(const char* name, Getter getter, Setter setter) {
        using T = std::decay_t<std::invoke_result_t<Getter, C&>>;
        auto get = [getter](Object& o) { return toDynamic(std::invoke(getter, static_cast<C&>(o))); };
        std::function<void(Object&, const Dynamic&)> set;
        NumberAccess number;
        if constexpr (detail::isNumber<T>)
            number.get = [getter](Object& o) {
                return static_cast<Float>(std::invoke(getter, static_cast<C&>(o)));
            };
        if constexpr (!std::is_same_v<Setter, std::nullptr_t>) {
            set = [setter, field = std::string(name)](Object& o, const Dynamic& v) {
                std::invoke(setter, static_cast<C&>(o), detail::fieldValue<T>(v, field));
            };
            if constexpr (detail::isNumber<T>) {
                number.set = [setter](Object& o, Float v) {
                    std::invoke(setter, static_cast<C&>(o), detail::numberValue<T>(v));
                };
            }
        }
        info_.addMember({name, get, set, set, std::move(number)});
        return *this;
    }

    // A method: arguments left out of a call by name get the zero value of their type.
    template <class B, class R, class... A> ClassBuilder& method(const char* name, R (B::*fn)(A...)) {
        return addMethod<B, R, A...>(name, fn, Defaults<>{});
    }
    template <class B, class R, class... A> ClassBuilder& method(const char* name, R (B::*fn)(A...) const) {
        return addMethod<B, R, A...>(name, fn, Defaults<>{});
    }
    // A method whose trailing parameters have defaults, given in declaration order.
    template <class B, class R, class... A, class... D>
    ClassBuilder& method(const char* name, R (B::*fn)(A...), Defaults<D...> defaults) {
        return addMethod<B, R, A...>(name, fn, std::move(defaults));
    }
    template <class B, class R, class... A, class... D>
    ClassBuilder& method(const char* name, R (B::*fn)(A...) const, Defaults<D...> defaults) {
        return addMethod<B, R, A...>(name, fn, std::move(defaults));
    }

    // A method given as a callable taking (C&, const Args&).
    template <class F> ClassBuilder& methodWith(const char* name, F fn) {
        info_.addMethod(
            {name, [fn](Object& o, const Args& args) { return toDynamic(fn(static_cast<C&>(o), args)); }});
        return *this;
    }

    // A static function; trailing parameters may have defaults, as for methods.
    template <class R, class... A, class... D>
    ClassBuilder& staticMethod(const char* name, R (*fn)(A...), Defaults<D...> defaults = {}) {
        constexpr size_t count = sizeof...(D);
        static_assert(count <= sizeof...(A), "more defaults than parameters");
        static_assert(detail::defaultsFit<std::tuple<A...>, sizeof...(A) - count, D...>(
                          std::index_sequence_for<D...>{}),
                      "a default does not fit its parameter");
        info_.addStaticMethod({name, [fn, values = std::move(defaults.values)](const Args& args) {
                                   return detail::invokeStatic<R (*)(A...), R, A...>(
                                       fn, args, values, std::index_sequence_for<A...>{});
                               }});
        return *this;
    }

    template <class T> ClassBuilder& staticField(const char* name, T* variable) {
        info_.addStatic({name, [variable] { return toDynamic(*variable); },
                         [variable, field = std::string(name)](const Dynamic& v) {
                             *variable = detail::fieldValue<T>(v, field);
                         }});
        return *this;
    }

    // A static without a variable of its own: a getter and a setter of values.
    ClassBuilder& staticComputed(const char* name, std::function<Dynamic()> get,
                                 std::function<void(const Dynamic&)> set) {
        info_.addStatic({name, std::move(get), std::move(set)});
        return *this;
    }

    // The method registered as name hands out a fresh pooled P when the caller gives it none
    // to fill; see Reflect::callMethodAndRelease.
    template <class P> ClassBuilder& pooledResult(const char* name) {
        if (MethodInfo* m = info_.ownMethod(name)) {
            m->releaseResult = [](const Dynamic& result) {
                if (Ref<P> object = result.as<P>()) object->put();
            };
        }
        return *this;
    }

    // Lets the class be created by its dotted name with no arguments.
    ClassBuilder& factory() {
        info_.setFactory([] { return Ref<Object>(make<C>()); });
        return *this;
    }

    // Lets the class be created by its dotted name with the arguments of construct(A...),
    // passed as a call by name passes them to a method; trailing ones may have defaults.
    template <class... A, class... D> ClassBuilder& factoryWith(Defaults<D...> defaults = {}) {
        static_assert(sizeof...(D) <= sizeof...(A), "more defaults than parameters");
        info_.setArgFactory([values = std::move(defaults.values)](const Args& args) {
            return Ref<Object>(detail::makeWith<C, A...>(args, values, std::index_sequence_for<A...>{}));
        });
        return *this;
    }

private:
    template <class B, class R, class... A, class Fn, class... D>
    ClassBuilder& addMethod(const char* name, Fn fn, Defaults<D...> defaults) {
        constexpr size_t count = sizeof...(D);
        static_assert(count <= sizeof...(A), "more defaults than parameters");
        static_assert(detail::defaultsFit<std::tuple<A...>, sizeof...(A) - count, D...>(
                          std::index_sequence_for<D...>{}),
                      "a default does not fit its parameter");
        info_.addMethod({name, [fn, values = std::move(defaults.values)](Object& o, const Args& args) {
                             return detail::invoke<B, Fn, R, A...>(static_cast<C&>(o), fn, args, values,
                                                                   std::index_sequence_for<A...>{});
                         }});
        return *this;
    }

    ClassInfo& info_;
};

class Reflect {
public:
    // Registered classes by dotted name; null when unknown.
    static const ClassInfo* findClass(const std::string& dottedName);
    static void registerClass(const ClassInfo& info);
    // A new object of the named class, or null when it cannot be created.
    static Ref<Object> create(const std::string& dottedName);
    // The same with arguments, for classes registered with factoryWith.
    static Ref<Object> create(const std::string& dottedName, const Args& args);

    // Objects: through the class chain. Records and maps: their fields.
    static bool hasField(const Ref<Object>& object, const std::string& name);
    // Names of the fields and properties through the class chain, base class first, each
    // in registration order; a name a subclass registers again keeps its first place.
    static std::vector<std::string> fields(const Ref<Object>& object);
    // The same for any value: an object's members, a record's or map's keys, else none.
    static std::vector<std::string> fields(const Dynamic& target);
    static Dynamic getProperty(const Ref<Object>& object, const std::string& name);
    // Writes through the property's setter; false when there is no such member.
    static bool setProperty(const Ref<Object>& object, const std::string& name, const Dynamic& value);
    // Stores the field alone.
    static bool setField(const Ref<Object>& object, const std::string& name, const Dynamic& value);
    // Throws rt::Error when the method does not exist.
    static Dynamic callMethod(const Ref<Object>& object, const std::string& name, const Args& args = {});
    // The same call for a caller that keeps no reference to the result: use(result) reads it
    // (a script bridge converts it to its own value there), then a fresh pooled object the
    // method handed out goes back to its pool. A result that is the object itself or one of
    // the arguments is not fresh and stays. Returns what use returns.
    template <class Use>
    static auto callMethodAndRelease(const Ref<Object>& object, const std::string& name, const Args& args,
                                     Use&& use) {
        const MethodInfo& m = method(object, name);
        const Dynamic result = m.call(*object, args);
        struct Release {
            const MethodInfo& m;
            const Dynamic& result;
            const Ref<Object>& object;
            const Args& args;
            ~Release() {
                if (!m.releaseResult || result.isNull() || result.sameReference(Dynamic(object))) return;
                for (const Dynamic& arg : args)
                    if (result.sameReference(arg)) return;
                m.releaseResult(result);
            }
        } release{m, result, object, args};
        return use(result);
    }

    static Dynamic getProperty(const Dynamic& target, const std::string& name);
    static bool setProperty(const Dynamic& target, const std::string& name, const Dynamic& value);

    static Dynamic getStatic(const std::string& className, const std::string& name);
    static bool setStatic(const std::string& className, const std::string& name, const Dynamic& value);
    // Calls a static function through the class chain; throws rt::Error when there is none.
    static Dynamic callStatic(const std::string& className, const std::string& name, const Args& args = {});

private:
    // The method through the object's class chain; throws rt::Error when there is none.
    static const MethodInfo& method(const Ref<Object>& object, const std::string& name);
};

struct ClassRegistrar {
    explicit ClassRegistrar(const ClassInfo& info) { Reflect::registerClass(info); }
};

} // namespace rt

// In the class body.
#define RT_CLASS(Cls)                                                                                        \
public:                                                                                                      \
    static const ::rt::ClassInfo& staticClass();                                                             \
    const ::rt::ClassInfo& classInfo() const override {                                                      \
        return staticClass();                                                                                \
    }

// In the .cpp, followed by the registration block with the builder `r`.
#define RT_REFLECT(Cls, DottedName, Parent)                                                                  \
    static void rtReflect_##Cls(::rt::ClassBuilder<Cls>& r);                                                 \
    const ::rt::ClassInfo& Cls::staticClass() {                                                              \
        static ::rt::ClassInfo* info = [] {                                                                  \
            auto* created = new ::rt::ClassInfo(DottedName, &Parent::staticClass());                         \
            ::rt::ClassBuilder<Cls> builder(*created);                                                       \
            rtReflect_##Cls(builder);                                                                        \
            return created;                                                                                  \
        }();                                                                                                 \
        return *info;                                                                                        \
    }                                                                                                        \
    static const ::rt::ClassRegistrar rtRegistrar_##Cls{Cls::staticClass()};                                 \
    static void rtReflect_##Cls([[maybe_unused]] ::rt::ClassBuilder<Cls>& r)
