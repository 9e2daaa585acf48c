// A button event fires its callback, then restarts its sound from the beginning.

#include <gtest/gtest.h>

#include "nexus/ui/NxButtonEvent.h"
#include "tests/nexus/sound/SoundFixture.h"

class NxButtonEventTest : public SoundFixture {};

TEST_F(NxButtonEventTest, TheSoundRestartsAfterTheCallback) {
    auto sound = loaded(1000);
    sound->play();
    // Playing on to about 300 gives the restart something to undo: the callback has to read at
    // least 250, and after fire() the position is back under 20.
    step(300, {sound});
    Float timeInCallback = -1;
    auto event = make<NxButtonEvent>([&] { timeInCallback = sound->get_time(); }, sound);
    event->fire();
    EXPECT_GE(timeInCallback, 250);
    EXPECT_LT(sound->get_time(), 20);
    EXPECT_TRUE(sound->get_playing());
    event->destroy();
    EXPECT_FALSE(sound->exists) << "the event owns its sound";
}

TEST_F(NxButtonEventTest, ACallbackMayDestroyItsEvent) {
    auto held = make<NxButtonEvent>(nullptr, loaded(1000));
    // A raw pointer is captured because a Ref stored in the event's own callback would keep the
    // event alive in a cycle.
    held->callback = [raw = held.get()] { raw->destroy(); };
    held->fire();
    EXPECT_EQ(held->sound, nullptr);
}
