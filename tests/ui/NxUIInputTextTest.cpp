// The input text: focus by clicks with the application's text input and the stage focus,
// editing keys and their callbacks, the clipboard, and the bound on outside text.

#include <gtest/gtest.h>

#include "nexus/text/NxText.h"
#include "platform/app/Clipboard.h"
#include "platform/display/Stage.h"
#include "tests/ui/KitHarness.h"

namespace {

// Each point lies a little inside its field: songName at (10, 10) on its page is clicked at (15,
// 15), and eventName at (150, 20) on its page at (160, 25).
constexpr double SONG_X = EditorPanels::BOX_X + 15, SONG_Y = EditorPanels::BOX_PAGE_Y + 15;
constexpr double EVENT_X = EditorPanels::BOX_X + 160, NAME_Y = EditorPanels::OPTIONS_PAGE_Y + 25,
                 VALUE_Y = EditorPanels::OPTIONS_PAGE_Y + 65;
const app::KeyModifiers CTRL{false, true, false, false};

} // namespace

TEST_F(KitTest, FocusFollowsClicksAndDrivesTheTextInput) {
    EditorPanels p;
    KitHarness h([&](KitState& s) { p.build(s); });
    p.box->set_selected_tab(3);
    EXPECT_FALSE(NxUIState::hasTextFocus());

    h.click(SONG_X, SONG_Y);
    EXPECT_TRUE(p.songName->hasFocus);
    EXPECT_TRUE(NxUIState::hasTextFocus());
    EXPECT_TRUE(h.application.textInputActive());
    ASSERT_NE(h.stage->get_focus(), nullptr);
    // The focus has to be on an object other than the stage itself, so a plain non-null check
    // would not be enough.
    EXPECT_NE(h.stage->get_focus(), h.stage.get());

    h.click(EVENT_X, NAME_Y); // another field takes it
    EXPECT_FALSE(p.songName->hasFocus);
    EXPECT_TRUE(p.eventName->hasFocus);
    h.click(100, 600); // elsewhere
    EXPECT_FALSE(NxUIState::hasTextFocus());
    EXPECT_EQ(h.stage->get_focus(), nullptr);
    EXPECT_FALSE(h.application.textInputActive());

    // Each key gets a fresh focus first, because the previous round ended it.
    for (int key : {keys::ENTER, keys::ESCAPE}) {
        h.click(SONG_X, SONG_Y);
        EXPECT_TRUE(NxUIState::hasTextFocus());
        h.key(key);
        EXPECT_FALSE(NxUIState::hasTextFocus());
    }
    // Moving from one field to another switches the text input off and on again rather than
    // leaving it on. The entries are: on for songName, off and on for the move to eventName, off
    // for the click elsewhere, then one on and off pair each for Enter and Escape.
    EXPECT_EQ(h.headless.textInputChanges(),
              (std::vector<bool>{true, false, true, false, true, false, true, false}));
    // Leaving by Escape or Enter neither reverts nor edits the text.
    EXPECT_EQ(p.songName->get_text(), "Test");
}

TEST_F(KitTest, OnlyTheFocusedFieldShowsItsCaret) {
    EditorPanels p;
    KitHarness h([&](KitState& s) { p.build(s); });
    p.box->set_selected_tab(0);
    p.box->set_selected_tab(3); // pages shown again show every member
    // The steppers' inner text fields are included because they have carets of their own, and
    // eventName sits in the other tab menu, so the rule holds across both.
    const std::vector<Ref<NxUIInputText>> fields = {p.songName, p.eventName, p.eventValue,
                                                    p.speed->text_field, p.bpm->text_field};
    auto carets = [&] {
        std::vector<bool> shown;
        for (const auto& field : fields)
            shown.push_back(field->_caret->visible);
        return shown;
    };
    h.frames(1);
    EXPECT_EQ(carets(), (std::vector<bool>{false, false, false, false, false}));
    h.click(SONG_X, SONG_Y);
    EXPECT_EQ(carets(), (std::vector<bool>{true, false, false, false, false}));
    h.click(EVENT_X, NAME_Y);
    EXPECT_EQ(carets(), (std::vector<bool>{false, true, false, false, false}));
}

TEST_F(KitTest, EditsCallBackWithTheWholeText) {
    EditorPanels p;
    KitHarness h([&](KitState& s) { p.build(s); });
    p.box->set_selected_tab(3);
    // The field starts with "Test"; emptying it makes the logged texts consist of the typed
    // characters alone.
    p.songName->set_text("");
    h.click(SONG_X, SONG_Y);
    h.type("a");
    h.type("b");
    h.key(keys::BACKSPACE);
    EXPECT_EQ(p.log, (std::vector<std::string>{"input:a", "input:ab", "backspace:a"}));

    // The caret keys, over a character of two bytes.
    p.log.clear();
    // Setting the text of a focused field puts the caret at its end. Two steps left therefore
    // leave it just after "x", which Backspace removes; Delete then takes both bytes of the next
    // character at once, leaving "y".
    p.songName->set_text("x\xC3\xA9y");
    EXPECT_EQ(p.log.size(), 0u) << "setting the text calls nothing";
    struct Step {
        int key;
        const char* typed; // or a key
        const char* logged;
    } steps[] = {
        {keys::LEFT, nullptr, nullptr},
        {keys::LEFT, nullptr, nullptr},
        {keys::BACKSPACE, nullptr, "backspace:\xC3\xA9y"},
        {keys::DELETE, nullptr, "delete:y"},
        {keys::END, nullptr, nullptr},
        {0, "!", "input:y!"},
        {keys::HOME, nullptr, nullptr},
        {0, "<", "input:<y!"},
        {keys::RIGHT, nullptr, nullptr},
        {keys::DELETE, nullptr, "delete:<y"},
        {keys::DELETE, nullptr, nullptr},
        {keys::RIGHT, nullptr, nullptr},
        {keys::BACKSPACE, nullptr, "backspace:<"},
    };
    std::vector<std::string> expected;
    // Steps with no logged text add nothing to expected, so the single comparison at the end also
    // proves that caret moves, and Delete at the end of the text, call nothing.
    for (const Step& step : steps) {
        if (step.typed) {
            h.type(step.typed);
        } else {
            h.key(step.key);
        }
        if (step.logged) expected.push_back(step.logged);
    }
    EXPECT_EQ(p.log, expected);
    EXPECT_EQ(p.songName->get_text(), "<");
}

TEST_F(KitTest, TheClipboardCopiesAndPastesBoundedText) {
    EditorPanels p;
    KitHarness h([&](KitState& s) { p.build(s); });
    // The line break is dropped on pasting, as the field holds a single line.
    app::Clipboard::setText("x\ny");
    h.click(EVENT_X, NAME_Y);
    h.key(keys::V, CTRL);
    EXPECT_EQ(p.eventName->get_text(), "xy");

    // Nothing was selected, so the copy takes the whole text. The clipboard still held the version
    // with the line break, so reading back "xy" proves that the copy wrote to it.
    h.key(keys::C, CTRL);
    EXPECT_EQ(app::Clipboard::getText(), "xy");
    h.click(EVENT_X, VALUE_Y);
    h.type("=");
    h.key(keys::V, CTRL);
    EXPECT_EQ(p.eventValue->get_text(), "=xy");

    // The paste is a megabyte, yet it only fills the room left: the three bytes already there
    // stay, and MAX_BYTES - 3 of the new ones follow.
    app::Clipboard::setText(std::string(1 << 20, 'z'));
    h.key(keys::V, CTRL);
    EXPECT_EQ(p.eventValue->get_text().size(), NxUIInputText::MAX_BYTES);
    EXPECT_EQ(p.eventValue->get_text().substr(0, 4), "=xyz");
    h.type("more");
    EXPECT_EQ(p.eventValue->get_text().size(), NxUIInputText::MAX_BYTES) << "a full field takes no more";
}

TEST_F(KitTest, OutsideTextIsCleanedAndCutOnACharacterEdge) {
    // The bound counts bytes, not characters. "caf" plus a two-byte character is five bytes, so a
    // bound of 4 would split the last one and the result stops at three. Control characters
    // vanish, while each byte of an invalid sequence becomes the three-byte replacement character
    // U+FFFD.
    struct Case {
        std::string text;
        size_t bound;
        std::string kept;
    } cases[] = {
        {"a\r\nb\tc\x7f", 1024, "abc"},
        {"caf\xC3\xA9", 1024, "caf\xC3\xA9"},
        {"caf\xC3\xA9", 4, "caf"},                                      // the two-byte character does not fit
        {"\xC3(", 1024, "\xEF\xBF\xBD("},                               // a broken sequence
        {"\xED\xA0\x80", 1024, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate, byte by byte
        {"\xC2\x85x", 1024, "x"},                                       // a C1 control (next line)
        {"\xF0\x9F\x8E\xB5!", 1024, "\xF0\x9F\x8E\xB5!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NxUIInputText::cleanText(c.text, c.bound), c.kept);
    }
    // Text given to the constructor goes through the same cut. This field is never added to a
    // state, so the test destroys it itself.
    auto field = make<NxUIInputText>(0, 0, 80, std::string(2000, 'q') + "\n");
    EXPECT_EQ(field->get_text().size(), NxUIInputText::MAX_BYTES);
    field->destroy();
}

TEST_F(KitTest, AFieldDestroyedOrDroppedWhileFocusedEndsTheTextInput) {
    // In the second pass destroy() is never called, so releasing the last reference has to end the
    // focus on its own.
    for (const bool destroy : {true, false}) {
        SCOPED_TRACE(destroy ? "destroyed" : "dropped");
        EditorPanels p;
        KitHarness h([&](KitState& s) { p.build(s); });
        h.click(EVENT_X, NAME_Y);
        ASSERT_TRUE(NxUIState::hasTextFocus());
        p.events->remove(p.eventName, true);
        if (destroy) p.eventName->destroy();
        p.eventName = nullptr;
        // No frame runs between the release and these checks, so the focus must end at once and
        // not at the next update.
        EXPECT_FALSE(NxUIState::hasTextFocus());
        EXPECT_FALSE(h.application.textInputActive());
        // Text arriving now has no field to go to, and the frames must run without touching the
        // old one.
        h.type("lost");
        h.frames(2);
    }
}

TEST_F(KitTest, TheTextRendersAgainOnlyWhenItChanges) {
    EditorPanels p;
    KitHarness h([&](KitState& s) { p.build(s); });
    p.box->set_selected_tab(3);
    h.frames(2);
    const Ref<NxText>& label = p.songName->_label;
    // The bitmap's version stands for rendering work: it changes when the label's picture is drawn
    // again, so equal versions mean the picture was kept.
    auto pixels = [&] { return label->graphic->bitmap->version(); };
    const uint64_t rendered = pixels();
    h.click(SONG_X, SONG_Y);
    p.songName->set_text("Test");
    h.key(keys::LEFT);
    h.key(keys::HOME);
    h.frames(3);
    EXPECT_EQ(pixels(), rendered) << "focus, caret moves and the same text keep the picture";
    // Home left the caret at the start, so the character goes in front and gives "!Test".
    h.type("!");
    EXPECT_NE(pixels(), rendered);
    EXPECT_EQ(label->text, "!Test");
}

// A title longer than the 70-pixel box: with the focus the end being typed shows, Home brings
// the start back, and without the focus the box shows the start again; the caret stays inside.
TEST_F(KitTest, ALongTextScrollsToKeepTheCaretInView) {
    EditorPanels p;
    KitHarness h([&](KitState& s) { p.build(s); });
    p.box->set_selected_tab(3);
    const std::string title = "The Longest Song Title Anyone Has Charted";
    p.songName->set_text(title);
    const Ref<NxText>& label = p.songName->_label;
    // The caret's position is measured from the field's left edge. For a width of 70 it must lie
    // between 1 and 68, which keeps it off both edges.
    auto caretInside = [&] {
        const Float at = p.songName->_caret->x - p.songName->x;
        return at >= 1 && at <= p.songName->fieldWidth - 2;
    };
    EXPECT_EQ(label->text, title) << "without the focus, from the start";

    h.click(SONG_X, SONG_Y);
    ASSERT_TRUE(p.songName->hasFocus);
    // The label holds only the part being shown, while get_text() keeps the whole text. Scrolling
    // drops characters from the front alone, so a scrolled label is a suffix of the text, and an
    // unscrolled one is the full text even where it overruns the box.
    ASSERT_LT(label->text.size(), title.size());
    EXPECT_TRUE(title.ends_with(label->text)) << label->text;
    h.type("!");
    EXPECT_TRUE(label->text.ends_with("Charted!")) << label->text;
    EXPECT_TRUE(caretInside());

    h.key(keys::HOME);
    EXPECT_EQ(label->text, title + "!");
    // At the start of the text the caret stands 3 pixels in from the field's left edge.
    EXPECT_EQ(p.songName->_caret->x - p.songName->x, 3);
    // "The Longest Song Title Anyone " is exactly 30 characters long, so 30 steps from Home end
    // right after it.
    for (int i = 0; i < 30; ++i)
        h.key(keys::RIGHT);
    // The caret stands after "Anyone ": the words before it are in view, the start is not.
    EXPECT_TRUE((title + "!").ends_with(label->text)) << label->text;
    EXPECT_NE(label->text.find("Anyone "), std::string::npos) << label->text;
    EXPECT_FALSE(label->text.starts_with("The")) << label->text;
    EXPECT_TRUE(caretInside());

    h.key(keys::END);
    // The title has 41 characters and the "!" makes 42; removing 31 leaves the 11 of "The
    // Longest", which fit the box again.
    for (int i = 0; i < 31; ++i)
        h.key(keys::BACKSPACE);
    EXPECT_EQ(p.songName->get_text(), "The Longest");
    EXPECT_EQ(label->text, "The Longest") << "deleting brings the start back";

    // The long title is set while the field still has the focus, so it is the click elsewhere that
    // must bring the start back.
    p.songName->set_text(title);
    h.click(100, 600);
    EXPECT_EQ(label->text, title);
}
