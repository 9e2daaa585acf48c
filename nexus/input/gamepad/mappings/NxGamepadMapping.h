#pragma once
// Translates between one model's raw ids and the logical ids (NxGamepadInputID), and carries
// the model's sticks and whether it reports tilt and a pointer. A missing counterpart is -1
// both ways.
//
// Most models are a fixed table of (logical, raw) rows plus the eight stick directions,
// which come from the stick descriptions of the model's id class: getRawID reads the table,
// then the directions; getID reads the table backwards, then the directions of the current
// sticks (left first, each up, down, left, right), so the table wins over a stick and the
// left stick over the right.

#include <array>
#include <optional>
#include <span>

#include "nexus/input/gamepad/NxGamepadAnalogStick.h"
#include "nexus/input/gamepad/NxGamepadAttachment.h"
#include "runtime/Reflect.h"

class NxGamepadMapping : public rt::Object {
    RT_CLASS(NxGamepadMapping)

    struct Row {
        Int id;
        Int raw;
    };
    using Table = std::span<const Row>;

    // A table that extends another one (models that share a layout).
    template <size_t N, size_t M>
    static constexpr std::array<Row, N + M> joinRows(const std::array<Row, N>& rows,
                                                     const std::array<Row, M>& more) {
        std::array<Row, N + M> all{};
        for (size_t i = 0; i < N; ++i)
            all[i] = rows[i];
        for (size_t i = 0; i < M; ++i)
            all[N + i] = more[i];
        return all;
    }

    Bool supportsMotion = false;
    Bool supportsPointer = false;
    Ref<NxGamepadAnalogStick> leftStick;
    Ref<NxGamepadAnalogStick> rightStick;
    NxGamepadAttachment attachment = NxGamepadAttachment::NONE; // written through set_attachment

    void construct(std::optional<NxGamepadAttachment> attachment = std::nullopt);

    virtual void initValues() {}
    virtual Int getID(Int rawID) const;
    virtual Int getRawID(Int id) const;
    virtual Bool isAxisFlipped(Int axisID) const;
    virtual NxGamepadAttachment set_attachment(NxGamepadAttachment value);

    // The left stick for LEFT_ANALOG_STICK, the right one for RIGHT_ANALOG_STICK, else null.
    Ref<NxGamepadAnalogStick> getAnalogStick(Int id) const;

protected:
    // The table's raw id for a logical id, else the direction of one of the two sticks.
    static Int tableRawID(Table table, const Ref<NxGamepadAnalogStick>& left,
                          const Ref<NxGamepadAnalogStick>& right, Int id);
    // The table's logical id for a raw id, else a direction of the current sticks.
    Int tableID(Table table, Int rawID) const;
    // The table alone, both ways.
    static Int rawIn(Table table, Int id);
    static Int idIn(Table table, Int rawID);
    // A direction of the current sticks, -1 for none.
    Int stickDirectionID(Int rawID) const;
};
