/*
 * Fills a chart event and registers its four fields for access by name.
 */
#include "source/Event.h"

#include <utility>

void Event::construct(std::string name_, Float position_, rt::Dynamic value_, std::string type_) {
    name = std::move(name_);
    position = position_;
    value = std::move(value_);
    type = std::move(type_);
}

RT_REFLECT(Event, "Event", rt::Object) {
    // These strings are the lookup keys, so they must match the names callers use.
    r.field("name", &Event::name);
    r.field("position", &Event::position);
    r.field("value", &Event::value);
    r.field("type", &Event::type);
}
