#pragma once

#include "runtime/Numbers.h"

// How players share the keyboard. The controls accept it and bind the same keys whatever it
// says.
struct KeyboardScheme {
    enum class Kind { Solo, Duo, None, Custom };

    Kind kind = Kind::Solo;
    Bool first = false; // Duo only: whether this is the first of the two players

    static KeyboardScheme Solo() { return {Kind::Solo}; }
    static KeyboardScheme Duo(Bool first) { return {Kind::Duo, first}; }
    static KeyboardScheme None() { return {Kind::None}; }
    static KeyboardScheme Custom() { return {Kind::Custom}; }
};
