/*
 * Generates a family of boolean getters from one list of ids. NX_GAMEPAD_BUTTON_IDS applies a
 * macro to every name; the class body uses it to define the getters, and the .cpp uses it again to
 * register the matching properties, so the two stay in step. Each getter hands its logical id to
 * check, which does the translation and the query. The entries follow one another without
 * separators, so a macro passed as ENTRY has to expand to something complete, such as a whole
 * function or a statement with its semicolon.
 */
#pragma once
// Whether a logical input of the gamepad is in the list's state: one read-only property per
// logical id (ANY and NONE aside), read through the gamepad's mapping each time.

#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/lists/NxBaseGamepadList.h"

// Every logical id with a property, in the order of the ids.
#define NX_GAMEPAD_BUTTON_IDS(ENTRY)                                                                         \
    ENTRY(A)                                                                                                 \
    ENTRY(B)                                                                                                 \
    ENTRY(X)                                                                                                 \
    ENTRY(Y)                                                                                                 \
    ENTRY(LEFT_SHOULDER)                                                                                     \
    ENTRY(RIGHT_SHOULDER)                                                                                    \
    ENTRY(BACK)                                                                                              \
    ENTRY(START)                                                                                             \
    ENTRY(LEFT_STICK_CLICK)                                                                                  \
    ENTRY(RIGHT_STICK_CLICK)                                                                                 \
    ENTRY(GUIDE)                                                                                             \
    ENTRY(DPAD_UP)                                                                                           \
    ENTRY(DPAD_DOWN)                                                                                         \
    ENTRY(DPAD_LEFT)                                                                                         \
    ENTRY(DPAD_RIGHT)                                                                                        \
    ENTRY(LEFT_TRIGGER_BUTTON)                                                                               \
    ENTRY(RIGHT_TRIGGER_BUTTON)                                                                              \
    ENTRY(LEFT_TRIGGER)                                                                                      \
    ENTRY(RIGHT_TRIGGER)                                                                                     \
    ENTRY(LEFT_ANALOG_STICK)                                                                                 \
    ENTRY(RIGHT_ANALOG_STICK)                                                                                \
    ENTRY(DPAD)                                                                                              \
    ENTRY(TILT_PITCH)                                                                                        \
    ENTRY(TILT_ROLL)                                                                                         \
    ENTRY(POINTER_X)                                                                                         \
    ENTRY(POINTER_Y)                                                                                         \
    ENTRY(EXTRA_0)                                                                                           \
    ENTRY(EXTRA_1)                                                                                           \
    ENTRY(EXTRA_2)                                                                                           \
    ENTRY(EXTRA_3)                                                                                           \
    ENTRY(LEFT_STICK_DIGITAL_UP)                                                                             \
    ENTRY(LEFT_STICK_DIGITAL_RIGHT)                                                                          \
    ENTRY(LEFT_STICK_DIGITAL_DOWN)                                                                           \
    ENTRY(LEFT_STICK_DIGITAL_LEFT)                                                                           \
    ENTRY(RIGHT_STICK_DIGITAL_UP)                                                                            \
    ENTRY(RIGHT_STICK_DIGITAL_RIGHT)                                                                         \
    ENTRY(RIGHT_STICK_DIGITAL_DOWN)                                                                          \
    ENTRY(RIGHT_STICK_DIGITAL_LEFT)

// The class adds no data of its own: the gamepad reference and the status that check compares
// against come from NxBaseGamepadList. The same getters therefore serve whatever state a list was
// set up with. Nothing is cached, so a getter called after the gamepad's mapping or input state
// changes answers from the new one.
class NxGamepadButtonList : public NxBaseGamepadList {
    RT_CLASS(NxGamepadButtonList)

    // The raw id the mapping gives for the logical id has the status.
    Bool check(Int id) const;

// Pastes the entry name into both the getter's name and the id constant: ENTRY(A) becomes get_A,
// which returns check(NxGamepadInputID::A). An entry must therefore match a constant of
// NxGamepadInputID exactly, or the header does not compile. The property name in the .cpp is the
// same text turned into a string, so renaming an entry also renames the property that reflection
// exposes.
#define NX_GAMEPAD_BUTTON_GETTER(name)                                                                       \
    Bool get_##name() const {                                                                                \
        return check(NxGamepadInputID::name);                                                                \
    }
    // Adding an id to the list is enough to gain both getter and property. The helper macro is
    // undefined straight after use so that it does not leak into files that include this header.
    NX_GAMEPAD_BUTTON_IDS(NX_GAMEPAD_BUTTON_GETTER)
#undef NX_GAMEPAD_BUTTON_GETTER
};
