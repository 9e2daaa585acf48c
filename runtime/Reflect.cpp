/*
 * Finds classes, fields and methods by name and works through the tables each ClassInfo holds. A
 * lookup climbs the parent links from the class asked, so the nearest definition wins. Reflect
 * reaches a ClassInfo from a class name through the shared registry, or from an object through its
 * virtual classInfo; only the first way needs the class registered beforehand. On objects and
 * classes, an unknown name reads as null and a write to it gives false, but calling it throws.
 */
#include "runtime/Reflect.h"

#include <unordered_set>

#include "runtime/Error.h"

namespace rt {

// ---- Object's own class ----

const ClassInfo& Object::staticClass() {
    // Made on the first call and then kept, so its address stays the same, which isA relies on: it
    // compares addresses, not names. The null parent ends the climb.
    static ClassInfo info("Object", nullptr);
    return info;
}

const ClassInfo& Object::classInfo() const {
    return staticClass();
}

std::string Object::toString() const {
    return "[object " + classInfo().name() + "]";
}

// ---- ClassInfo ----

bool ClassInfo::isA(const ClassInfo& other) const {
    for (const ClassInfo* c = this; c; c = c->parent_)
        if (c == &other) return true;
    return false;
}

namespace {
// The index holds positions, not pointers, so it stays right when the vector grows. The returned
// pointer may dangle once another item is added to the same table.
template <class T>
const T* lookup(const std::vector<T>& items, const std::unordered_map<std::string, size_t>& index,
                const std::string& name) {
    auto it = index.find(name);
    return it == index.end() ? nullptr : &items[it->second];
}

// A name added again replaces the old item in its place, so the order that fields reports does not
// change. A new item's name goes into the index before the item is moved from.
template <class T>
void insert(std::vector<T>& items, std::unordered_map<std::string, size_t>& index, T item) {
    auto it = index.find(item.name);
    if (it != index.end()) {
        items[it->second] = std::move(item);
        return;
    }
    index.emplace(item.name, items.size());
    items.push_back(std::move(item));
}
} // namespace

const MemberInfo* ClassInfo::findMember(const std::string& name) const {
    for (const ClassInfo* c = this; c; c = c->parent_)
        if (const MemberInfo* m = lookup(c->members_, c->memberIndex_, name)) return m;
    return nullptr;
}

const MethodInfo* ClassInfo::findMethod(const std::string& name) const {
    for (const ClassInfo* c = this; c; c = c->parent_)
        if (const MethodInfo* m = lookup(c->methods_, c->methodIndex_, name)) return m;
    return nullptr;
}

const StaticInfo* ClassInfo::findStatic(const std::string& name) const {
    for (const ClassInfo* c = this; c; c = c->parent_)
        if (const StaticInfo* s = lookup(c->statics_, c->staticIndex_, name)) return s;
    return nullptr;
}

const StaticMethodInfo* ClassInfo::findStaticMethod(const std::string& name) const {
    for (const ClassInfo* c = this; c; c = c->parent_)
        if (const StaticMethodInfo* m = lookup(c->staticMethods_, c->staticMethodIndex_, name)) return m;
    return nullptr;
}

void ClassInfo::addMember(MemberInfo m) {
    insert(members_, memberIndex_, std::move(m));
}
void ClassInfo::addMethod(MethodInfo m) {
    insert(methods_, methodIndex_, std::move(m));
}
// Looks in this class alone, so a change made through the result cannot alter a parent's method.
// Adding another method may leave the pointer dangling.
MethodInfo* ClassInfo::ownMethod(const std::string& name) {
    auto it = methodIndex_.find(name);
    return it == methodIndex_.end() ? nullptr : &methods_[it->second];
}
void ClassInfo::addStatic(StaticInfo s) {
    insert(statics_, staticIndex_, std::move(s));
}
void ClassInfo::addStaticMethod(StaticMethodInfo m) {
    insert(staticMethods_, staticMethodIndex_, std::move(m));
}

// ---- Reflect ----

namespace {
// A local static exists from the first call on, so a class can register during static
// initialisation whatever the order of the source files.
std::unordered_map<std::string, const ClassInfo*>& registry() {
    static std::unordered_map<std::string, const ClassInfo*> classes;
    return classes;
}
} // namespace

const ClassInfo* Reflect::findClass(const std::string& dottedName) {
    auto it = registry().find(dottedName);
    return it == registry().end() ? nullptr : it->second;
}

// Only the address is kept, so info must live as long as it can be looked up. A later class with
// the same name takes the earlier one's place.
void Reflect::registerClass(const ClassInfo& info) {
    registry()[info.name()] = &info;
}

Ref<Object> Reflect::create(const std::string& dottedName) {
    const ClassInfo* info = findClass(dottedName);
    return info ? info->create() : nullptr;
}

Ref<Object> Reflect::create(const std::string& dottedName, const Args& args) {
    const ClassInfo* info = findClass(dottedName);
    return info ? info->create(args) : nullptr;
}

bool Reflect::hasField(const Ref<Object>& object, const std::string& name) {
    return object && object->classInfo().findMember(name) != nullptr;
}

std::vector<std::string> Reflect::fields(const Ref<Object>& object) {
    std::vector<std::string> names;
    if (!object) return names;
    std::vector<const ClassInfo*> chain;
    // The chain is gathered from the class up and read backwards, so a parent's fields come first.
    // With x and y in the parent and y and z in the child, the result is x, y, z: seen drops the
    // second y.
    for (const ClassInfo* c = &object->classInfo(); c; c = c->parent())
        chain.push_back(c);
    std::unordered_set<std::string> seen;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const MemberInfo& m : (*it)->members())
            if (seen.insert(m.name).second) names.push_back(m.name);
    return names;
}

std::vector<std::string> Reflect::fields(const Dynamic& target) {
    if (target.isObject()) return fields(target.asObject());
    if (target.isRecord()) return target.asRecord().keys();
    if (target.isMap()) return target.asMap().keys();
    return {};
}

// Null can mean a missing field as well as a field that holds null; hasField tells them apart.
Dynamic Reflect::getProperty(const Ref<Object>& object, const std::string& name) {
    if (!object) return Dynamic();
    const MemberInfo* m = object->classInfo().findMember(name);
    return m ? m->get(*object) : Dynamic();
}

bool Reflect::setProperty(const Ref<Object>& object, const std::string& name, const Dynamic& value) {
    if (!object) return false;
    const MemberInfo* m = object->classInfo().findMember(name);
    // A member without a set function can still be read; writing it gives false. setField tests
    // rawSet in the same way.
    if (!m || !m->set) return false;
    m->set(*object, value);
    return true;
}

bool Reflect::setField(const Ref<Object>& object, const std::string& name, const Dynamic& value) {
    if (!object) return false;
    const MemberInfo* m = object->classInfo().findMember(name);
    if (!m || !m->rawSet) return false;
    m->rawSet(*object, value);
    return true;
}

const MethodInfo& Reflect::method(const Ref<Object>& object, const std::string& name) {
    if (!object) throw Error("Cannot call " + name + " of null");
    const MethodInfo* m = object->classInfo().findMethod(name);
    if (!m) throw Error("No method " + name + " on " + object->classInfo().name());
    return *m;
}

// method throws for a null object before *object is evaluated.
Dynamic Reflect::callMethod(const Ref<Object>& object, const std::string& name, const Args& args) {
    return method(object, name).call(*object, args);
}

Dynamic Reflect::getProperty(const Dynamic& target, const std::string& name) {
    if (target.isObject()) return getProperty(target.asObject(), name);
    return target.get(name);
}

// target is const, yet the record or map it refers to changes. Other kinds, such as numbers and
// arrays, give false.
bool Reflect::setProperty(const Dynamic& target, const std::string& name, const Dynamic& value) {
    if (target.isObject()) return setProperty(target.asObject(), name, value);
    if (target.isRecord() || target.isMap()) {
        target.set(name, value);
        return true;
    }
    return false;
}

// findStatic climbs the parents, so a child's class name reaches a parent's static too.
Dynamic Reflect::getStatic(const std::string& className, const std::string& name) {
    const ClassInfo* info = findClass(className);
    const StaticInfo* s = info ? info->findStatic(name) : nullptr;
    return s ? s->get() : Dynamic();
}

bool Reflect::setStatic(const std::string& className, const std::string& name, const Dynamic& value) {
    const ClassInfo* info = findClass(className);
    const StaticInfo* s = info ? info->findStatic(name) : nullptr;
    if (!s) return false;
    s->set(value);
    return true;
}

// A missing class and a missing function throw different messages; a function inherited from a
// parent class is found.
Dynamic Reflect::callStatic(const std::string& className, const std::string& name, const Args& args) {
    const ClassInfo* info = findClass(className);
    if (!info) throw Error("No class " + className);
    const StaticMethodInfo* m = info->findStaticMethod(name);
    if (!m) throw Error("No static function " + name + " on " + className);
    return m->call(args);
}

} // namespace rt
