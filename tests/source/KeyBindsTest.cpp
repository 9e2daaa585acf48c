// The repair of the saved bindings: defaults with their messages, keypad names refused for
// the keyboard directions only.

#include <gtest/gtest.h>

#include <cmath>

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
        {"upBind", "NUMPADEIGHT", "W"},           {"rightBind", "xNUMPADx", "D"},
        {"upBind", "numpadeight", "numpadeight"}, // the test is case-sensitive
        {"killBind", "NUMPADFIVE", "NUMPADFIVE"}, {"gpupBind", "NUMPADONE", "NUMPADONE"},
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

// A binding that is not a string, however it got there, is the default again, traced by its
// type and a short prefix.
TEST(KeyBinds, ABindingThatIsNoStringIsTheDefault) {
    rt::Dynamic huge = rt::Dynamic::array();
    huge.asArray().resize(100000);
    const std::vector<std::pair<rt::Dynamic, std::string>> cases = {
        {Int(5), "Bad binding in upBind: Int 5; W instead"},
        {Float(NAN), "Bad binding in upBind: Float NaN; W instead"},
        {true, "Bad binding in upBind: Bool true; W instead"},
        {huge, "Bad binding in upBind: Array of 100000 items; W instead"},
        {rt::Dynamic::record(), "Bad binding in upBind: Record of 0 fields; W instead"},
    };
    for (const auto& [value, trace] : cases) {
        SCOPED_TRACE(trace);
        ScratchStore store;
        KeyBinds::keyCheck();
        store.take();
        store.data().set("upBind", value);
        KeyBinds::keyCheck();
        EXPECT_EQ(store.data().get("upBind"), rt::Dynamic("W"));
        EXPECT_EQ(store.take(), (std::vector<std::string>{trace, "A-S-W-D"}));
    }
    // A long name stays (the keyboard reads it as unknown) but is traced by its start only.
    ScratchStore store;
    KeyBinds::keyCheck();
    store.take();
    store.data().set("leftBind", std::string(100000, 'L'));
    KeyBinds::keyCheck();
    EXPECT_EQ(store.take(),
              (std::vector<std::string>{"String of 100000 bytes \"" + std::string(32, 'L') + "...\"-S-W-D"}));
}

// A store an older version wrote, or one edited by hand, may leave a direction without a key or
// give one key to two actions; each such direction gets a free key as the store is read, the
// directions that were right keep theirs.
TEST(KeyBinds, DirectionsThatWouldShareAKeyGetOneOfTheirOwn) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, rt::Dynamic>> stored; // over the defaults, killBind K
        std::vector<std::pair<const char*, const char*>> after;
        std::vector<std::string> traces; // before the summary line
    };
    const std::vector<Case> cases = {
        {"LEFT missing, DOWN on A: LEFT takes what DOWN gave up",
         {{"leftBind", rt::Dynamic()}, {"downBind", "A"}},
         {{"leftBind", "S"}, {"downBind", "A"}},
         {"No LEFT", "leftBind: A is taken; S instead"}},
        {"two directions on one key: the first row keeps it",
         {{"upBind", "A"}},
         {{"leftBind", "A"}, {"upBind", "W"}},
         {"upBind: A would press two actions; W instead"}},
        {"all four on one key",
         {{"leftBind", "Q"}, {"downBind", "Q"}, {"upBind", "Q"}, {"rightBind", "Q"}},
         {{"leftBind", "Q"}, {"downBind", "S"}, {"upBind", "W"}, {"rightBind", "D"}},
         {"upBind: Q would press two actions; W instead", "downBind: Q would press two actions; S instead",
          "rightBind: Q would press two actions; D instead"}},
        {"another direction's arrow",
         {{"leftBind", "UP"}},
         {{"leftBind", "A"}},
         {"leftBind: UP would press two actions; A instead"}},
        {"its own arrow stays", {{"leftBind", "LEFT"}}, {{"leftBind", "LEFT"}}, {}},
        {"the reset key",
         {{"rightBind", "K"}},
         {{"rightBind", "D"}},
         {"rightBind: K would press two actions; D instead"}},
        {"the reset key on a default, the defaults taken: the first free letter",
         {{"killBind", "A"}, {"leftBind", "A"}, {"downBind", "W"}, {"upBind", "S"}},
         {{"leftBind", "B"}, {"downBind", "W"}, {"upBind", "S"}, {"rightBind", "D"}},
         {"leftBind: A would press two actions; B instead"}},
        {"confirm, give up and the chart editor",
         {{"leftBind", "Z"}, {"downBind", "R"}, {"upBind", "SEVEN"}},
         {{"leftBind", "A"}, {"downBind", "S"}, {"upBind", "W"}},
         {"upBind: SEVEN would press two actions; W instead",
          "downBind: R would press two actions; S instead",
          "leftBind: Z would press two actions; A instead"}},
        {"the pad: a missing direction and a face button",
         {{"gpleftBind", rt::Dynamic()}, {"gpdownBind", "DPAD_LEFT"}, {"gpupBind", "A"}},
         {{"gpleftBind", "DPAD_DOWN"}, {"gpdownBind", "DPAD_LEFT"}, {"gpupBind", "DPAD_UP"}},
         {"No GLEFT", "gpupBind: A would press two actions; DPAD_UP instead",
          "gpleftBind: DPAD_LEFT is taken; DPAD_DOWN instead"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchStore store;
        store.data().set("killBind", "K");
        KeyBinds::keyCheck();
        store.take();
        for (const auto& [key, value] : c.stored)
            if (value.isNull())
                store.data().asRecord().remove(key);
            else
                store.data().set(key, value);
        KeyBinds::keyCheck();
        for (const auto& [key, value] : c.after)
            EXPECT_EQ(store.data().get(key), rt::Dynamic(value)) << key;
        std::vector<std::string> traces = store.take();
        ASSERT_FALSE(traces.empty());
        traces.pop_back();
        EXPECT_EQ(traces, c.traces);
        KeyBinds::keyCheck();
        EXPECT_EQ(store.take().size(), 1u) << "mended once";
    }
}

// The reset key keeps to one action as the store is read: on an arrow or a key the game keeps
// it would press two, and goes back to R; R itself (giving up is a reset) and free keys stay.
TEST(KeyBinds, AResetKeyThatWouldPressTwoActionsIsR) {
    struct Case {
        const char* stored;
        const char* after;
    };
    const Case cases[] = {
        {"DOWN", "R"},       {"left", "R"}, {"ENTER", "R"}, {"SEVEN", "R"},
        {"NUMPADZERO", "R"}, {"R", "R"},    {"K", "K"},     {"NUMPADFIVE", "NUMPADFIVE"},
        {"F", "F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ScratchStore store;
        KeyBinds::keyCheck();
        store.take();
        store.data().set("killBind", c.stored);
        KeyBinds::keyCheck();
        EXPECT_EQ(store.data().get("killBind"), rt::Dynamic(c.after));
        std::vector<std::string> traces = store.take();
        traces.pop_back();
        if (std::string(c.stored) == c.after)
            EXPECT_TRUE(traces.empty());
        else
            EXPECT_EQ(traces, std::vector<std::string>{std::string("killBind: ") + c.stored +
                                                       " would press two actions; R instead"});
        for (const char* key : {"leftBind", "downBind", "upBind", "rightBind"})
            EXPECT_NE(store.data().get(key), rt::Dynamic(c.after)) << key;
    }
}
