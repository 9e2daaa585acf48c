// Typewriter text: the pace of typing and erasing, completion and erase callbacks, skipping,
// restarting, the blinking cursor, typing sounds, and line breaks put in before typing.

#include <gtest/gtest.h>

#include <algorithm>

#include "nexus/addons/text/NxTypeText.h"
#include "nexus/addons/text/TypeSound.h"
#include "nexus/math/NxRandom.h"
#include "tests/nexus/sound/SoundFixture.h"
#include "tests/nexus/text/TextFixture.h"

namespace {

class NxTypeTextTest : public TextFixture {
protected:
    std::vector<Ref<NxTypeText>> texts;
    std::unique_ptr<app::HeadlessAudioDevice> device;
    Ref<SoundFrontEnd> oldFront;
    double now = 0;

    void SetUp() override {
        TextFixture::SetUp();
        app::AudioMixer::shared().reset();
        device = std::make_unique<app::HeadlessAudioDevice>([this] { return now; });
        oldFront = NxG::sound;
        NxG::sound = make<SoundFrontEnd>();
    }
    void TearDown() override {
        for (auto& t : texts)
            t->destroy();
        texts.clear();
        NxG::sound->destroy(true);
        NxG::sound = oldFront;
        device.reset();
        app::AudioMixer::shared().reset();
        display::SoundChannel::pumpEvents();
        TextFixture::TearDown();
    }

    Ref<NxTypeText> typer(const std::string& text, Int width = 0) {
        auto t = make<NxTypeText>(0, 0, width, text, 8);
        texts.push_back(t);
        return t;
    }

    // The shown text after each of n updates of `elapsed` seconds.
    static std::vector<std::string> run(const Ref<NxTypeText>& t, int n, Float elapsed) {
        std::vector<std::string> shown;
        for (int i = 0; i < n; ++i) {
            t->update(elapsed);
            shown.push_back(t->text);
        }
        return shown;
    }
};

TEST_F(NxTypeTextTest, TypesOneCharacterPerDelayAndCompletesInTheLastFrame) {
    auto t = typer("abcd");
    int completedOnFrame = 0, frame = 0;
    t->start(0.25, false, false, nullptr, [&] { completedOnFrame = frame; });
    std::vector<std::string> shown;
    for (frame = 1; frame <= 9; ++frame) {
        t->update(0.125);
        shown.push_back(t->text);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"", "a", "a", "ab", "ab", "abc", "abc", "abcd", "abcd"}));
    EXPECT_EQ(completedOnFrame, 8);
    EXPECT_FALSE(t->_typing);
}

TEST_F(NxTypeTextTest, ADelayOfZeroRevealsAndErasesEverythingAtOnce) {
    auto t = typer("abcdef");
    bool completed = false, erased = false;
    t->eraseCallback = [&] { erased = true; };
    t->waitTime = 0;
    t->eraseDelay = 0;
    t->start(0, false, true, nullptr, [&] { completed = true; });
    EXPECT_EQ(run(t, 2, 0.01), (std::vector<std::string>{"abcdef", ""}));
    EXPECT_TRUE(completed);
    EXPECT_TRUE(erased);
}

TEST_F(NxTypeTextTest, ALongFrameRevealsSeveralCharactersWithOneSound) {
    auto t = typer("abcdefgh");
    t->sounds = rt::newArray<Ref<NxSound>>({SoundFixture::loaded(500), SoundFixture::loaded(500)});
    t->start(0.25);
    NxG::random->set_internalSeed(4242);
    t->update(0.8); // 3.2 delays
    EXPECT_EQ(t->text, "abc");
    int playing = 0;
    for (const auto& s : *t->sounds)
        playing += s->get_playing();
    EXPECT_EQ(playing, 1);
    // One random pick for the step, not one per character.
    auto reference = make<NxRandom>(4242);
    reference->getObject(t->sounds);
    EXPECT_EQ(NxG::random->internalSeed, reference->internalSeed);
    for (const auto& s : *t->sounds)
        s->destroy();
}

TEST_F(NxTypeTextTest, TheBuiltInSoundComesFromThePack) {
    const std::filesystem::path packed = std::filesystem::path(TUVOLO_BUILD_DIR) / TypeSound::ID;
    std::filesystem::create_directories(std::filesystem::path(TypeSound::ID).parent_path());
    std::filesystem::copy_file(packed, TypeSound::ID);
    library->add(TypeSound::ID, TypeSound::ID, display::AssetType::SOUND);
    auto t = typer("abc");
    t->useDefaultSound = true;
    t->start(0.1);
    ASSERT_TRUE(t->_sound);
    EXPECT_GT(t->_sound->get_length(), 0);
    EXPECT_LT(t->_sound->get_length(), 250); // a click, not a tune
    t->update(0.1);
    EXPECT_TRUE(t->_sound->get_playing());
    run(t, 2, 0.1); // completion stops it
    EXPECT_FALSE(t->_sound->get_playing());
}

TEST_F(NxTypeTextTest, MissingTypingSoundsPlayNothing) {
    // An empty list, and a built-in sound asked for after start (so never loaded).
    auto empty = typer("abc");
    empty->sounds = rt::newArray<Ref<NxSound>>();
    empty->start(0.1);
    auto unloaded = typer("abc");
    unloaded->start(0.1);
    unloaded->useDefaultSound = true;
    for (auto& t : {empty, unloaded}) {
        run(t, 4, 0.1);
        EXPECT_EQ(t->text, "abc");
        EXPECT_FALSE(t->_typing);
    }
}

TEST_F(NxTypeTextTest, ErasingReducesTheTimerModuloTheTypingDelay) {
    auto t = typer("abcdefghij");
    bool erased = false;
    t->eraseCallback = [&] { erased = true; };
    t->eraseDelay = 0.25;
    t->waitTime = 0;
    t->start(0.5, true, true);
    t->skip();
    t->update(0); // completes; with no wait, erasing starts in this frame
    EXPECT_EQ(t->text, "abcdefghij");
    EXPECT_TRUE(t->_erasing);
    EXPECT_EQ(t->_timer, 0); // counting toward the first erase starts next frame
    std::vector<size_t> lengths;
    for (const std::string& s : run(t, 6, 0.375))
        lengths.push_back(s.size());
    EXPECT_EQ(lengths, (std::vector<size_t>{9, 6, 4, 2, 1, 0}));
    EXPECT_TRUE(erased);
    EXPECT_FALSE(t->_erasing);
}

TEST_F(NxTypeTextTest, SkipFinishesWhateverIsUnderWay) {
    bool completed = false, erased = false;
    auto t = typer("hello");
    t->eraseCallback = [&] { erased = true; };
    t->start(1, false, true, nullptr, [&] { completed = true; });
    t->waitTime = 5;

    t->skip(); // typing: the whole text in this frame, and completion
    t->update(0.01);
    EXPECT_EQ(t->text, "hello");
    EXPECT_TRUE(completed);
    EXPECT_TRUE(t->_waiting);

    t->skip(); // waiting: emptied, the wait ends, and erasing never started
    t->update(0.01);
    EXPECT_EQ(t->text, "");
    EXPECT_FALSE(t->_waiting);
    EXPECT_FALSE(erased);

    t->resetText("again");
    t->start(1, false, true);
    t->waitTime = 0;
    t->skip();
    t->update(0.01);
    EXPECT_TRUE(t->_erasing);
    t->skip(); // erasing: emptied, and the erase callback runs
    t->update(0.01);
    EXPECT_EQ(t->text, "");
    EXPECT_TRUE(erased);
}

TEST_F(NxTypeTextTest, StartContinuesUnlessTheTextWasReset) {
    auto t = typer("abcdef");
    t->start(0.1);
    run(t, 3, 0.1);
    EXPECT_EQ(t->text, "abc");
    t->start(0.1); // continues from the current length
    run(t, 1, 0.1);
    EXPECT_EQ(t->text, "abcd");
    t->resetText("xyz");
    EXPECT_EQ(t->text, "");
    t->start(0.1);
    run(t, 1, 0.1);
    EXPECT_EQ(t->text, "x");
    t->start(0.1, true); // forced: from the start again
    EXPECT_EQ(t->text, "");
    EXPECT_EQ(t->_length, 0);
}

TEST_F(NxTypeTextTest, APausedCursorBlinksEveryQuarterSecond) {
    auto t = typer("abcd");
    t->prefix = "> ";
    t->showCursor = true;
    t->start(0.1);
    run(t, 2, 0.1);
    t->paused = true;
    t->_cursorTimer = 0;
    // Hidden up to half the period, shown after it, back to hidden past the whole period.
    EXPECT_EQ(run(t, 6, 0.2), (std::vector<std::string>{"> ab", "> ab|", "> ab|", "> ab", "> ab|", "> ab|"}));

    // Never in front of a line break.
    auto broken = typer("ab\ncd");
    broken->showCursor = true;
    broken->cursorBlinkSpeed = 100;
    broken->_cursorTimer = 60;
    broken->start(0.1);
    EXPECT_EQ(run(broken, 3, 0.1), (std::vector<std::string>{"a|", "ab", "ab\n|"}));
}

TEST_F(NxTypeTextTest, AWordBeingTypedNeverJumpsToTheNextLine) {
    auto probe = typer("");
    probe->set_text("aaaa bbbb");
    const Float oneLine = probe->textField->get_textWidth();
    probe->set_text("aaaa");
    // Room for the first word and a little more, but not for both.
    const Int width = static_cast<Int>(probe->textField->get_textWidth() +
                                       (oneLine - probe->textField->get_textWidth()) / 2);

    auto t = typer("aaaa bbbb", width);
    t->start(0.1);
    EXPECT_EQ(t->_finalText, "aaaa\nbbbb");
    EXPECT_EQ(t->text, ""); // what was shown before
    // Once the second word starts it is on the second line.
    for (const std::string& shown : run(t, 9, 0.1))
        if (shown.find('b') != std::string::npos) {
            EXPECT_EQ(t->textField->get_numLines(), 2) << shown;
        }
    EXPECT_EQ(t->text, "aaaa\nbbbb");

    auto wide = typer("aa bb", 400);
    wide->start(0.1);
    EXPECT_EQ(wide->_finalText, "aa bb");
}

// The breaks come from one layout of the whole text: a long text starts at once, and each break
// sits where the layout wraps (so the broken text lays out into the same lines).
TEST_F(NxTypeTextTest, StartingALongTextIsLinearAndBreaksWhereTheLayoutWraps) {
    std::string words;
    for (int i = 0; i < 2000; ++i)
        words += (i % 3 == 0 ? "wörd " : "ab ");
    words += "end";
    auto t = typer(words, 120);
    t->prefix = "> ";
    t->set_text(t->prefix + words);
    const Int lines = t->textField->get_numLines();
    ASSERT_GT(lines, 50);
    const uint64_t layoutsBefore = t->textField->layoutCount();
    t->start(0.1);
    EXPECT_LE(t->textField->layoutCount() - layoutsBefore, 2u) << "two layouts per space would be thousands";
    const std::string broken = t->_finalText;
    EXPECT_EQ(std::count(broken.begin(), broken.end(), '\n'), lines - 1);
    t->set_text(t->prefix + broken);
    EXPECT_EQ(t->textField->get_numLines(), lines);
    std::string spaced = broken;
    std::replace(spaced.begin(), spaced.end(), '\n', ' ');
    EXPECT_EQ(spaced, words) << "only spaces became breaks";
}

} // namespace
