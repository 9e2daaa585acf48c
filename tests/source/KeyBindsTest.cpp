// The repair of the saved bindings: defaults with their messages, keypad names refused for
// the keyboard directions only.

#include <gtest/gtest.h>

#include "source/KeyBinds.h"
#include "tests/source/SettingsStore.h"

TEST(KeyBinds, AnEmptyStoreGetsTheNineDefaultsOnceWithTheirMessages) {
    ScratchStore store;
    KeyBinds::keyCheck();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"upBind", "W"},
        {"downBind", "S"},
        {"leftBind", "A"},
        {"rightBind", "D"},
        {"gpupBind", "DPAD_UP"},
        {"gpdownBind", "DPAD_DOWN"},
        {"gpleftBind", "DPAD_LEFT"},
        {"gprightBind", "DPAD_RIGHT"},
        {"killBind", "R"},
    };
    EXPECT_EQ(store.data().size(), expected.size());
    for (const auto& [key, value] : expected)
        EXPECT_EQ(store.data().get(key), rt::Dynamic(value)) << key;
    EXPECT_EQ(store.take(),
              (std::vector<std::string>{"No UP", "No DOWN", "No LEFT", "No RIGHT", "No GUP", "No GDOWN",
                                        "No GLEFT", "No GRIGHT", "No KILL", "A-S-W-D"}));

    KeyBinds::keyCheck();
    EXPECT_EQ(store.take(), std::vector<std::string>{"A-S-W-D"});
}

TEST(KeyBinds, OnlyKeyboardDirectionsNamingAKeypadKeyAreReset) {
    struct Case {
        const char* key;
        rt::Dynamic stored;
        rt::Dynamic after;
    };
    const std::vector<Case> cases = {
        {"upBind", "NUMPADEIGHT", "W"},
        {"rightBind", "xNUMPADx", "D"},
        {"upBind", "numpadeight", "numpadeight"}, // the test is case-sensitive
        {"downBind", Int(5), Int(5)},             // converted to text for the test only
        {"killBind", "NUMPADZERO", "NUMPADZERO"},
        {"gpupBind", "NUMPADONE", "NUMPADONE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.toString());
        ScratchStore store;
        KeyBinds::keyCheck(); // all present from here on
        store.take();
        store.data().set(c.key, c.stored);
        KeyBinds::keyCheck();
        EXPECT_EQ(store.data().get(c.key), c.after);
        EXPECT_EQ(store.take().size(), 1u) << "only the summary line";
    }
}
