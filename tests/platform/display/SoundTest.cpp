#include <gtest/gtest.h>

#include <SDL.h>
#include <algorithm>
#include <iterator>
#include <thread>

#include "platform/app/Application.h"
#include "platform/app/AudioDevice.h"
#include "platform/app/Headless.h"
#include "platform/display/Error.h"
#include "platform/display/Sound.h"
#include "platform/display/Stage.h"
#include "tests/platform/display/OggFixture.h"

using namespace display;

TEST(SoundDecoding, DecodesToStereoAtTheMixRate) {
    struct Case {
        long rate;
        int channels;
        double seconds;
        Float length;
    };
    const Case cases[] = {{44100, 2, 1.0, 1000}, {22050, 1, 0.5, 500}, {48000, 2, 0.25, 250}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        auto sound = Sound::fromBytes(fixture::sineOgg(c.seconds, c.rate, c.channels));
        EXPECT_NEAR(sound->length, c.length, 1);
        EXPECT_NEAR(static_cast<double>(sound->pcm()->frames()), c.seconds * app::kMixRate, 2);
        // The tone is there on both sides, at about the level it was written.
        float peak = 0;
        for (float s : sound->pcm()->samples)
            peak = std::max(peak, std::fabs(s));
        EXPECT_NEAR(peak, 0.5f, 0.1f);
        const auto& s = sound->pcm()->samples;
        EXPECT_FLOAT_EQ(s[2000], s[2001]);
    }
}

TEST(SoundDecoding, ReadsTitleAndArtistAndRefusesGarbage) {
    auto sound = Sound::fromBytes(fixture::encodeOgg(
        4410, 44100, 2, [](long, int) { return 0.0f; }, "Tune", "Me"));
    EXPECT_EQ(sound->id3.songName, "Tune");
    EXPECT_EQ(sound->id3.artist, "Me");
    EXPECT_THROW(Sound::fromBytes({'O', 'g', 'g', 'S', 0, 1, 2}), display::Error);
    EXPECT_THROW(Sound::fromBytes({}), display::Error);
    EXPECT_THROW(Sound::fromFile("no/such/file.ogg"), display::Error);
}

TEST(SoundDecoding, RefusesRatesOutsideTheUsualRange) {
    // A tenth of a second of samples, whatever rate the header claims.
    struct Case {
        std::uint32_t claimed;
        bool loads;
    };
    const Case cases[] = {{1, false},     {7999, false},   {8000, true},
                          {192000, true}, {192001, false}, {0xffffffffu, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.claimed);
        const auto bytes = fixture::encodeOgg(
            4410, 44100, 1, [](long i, int) { return (i % 100) / 200.0f; }, "", "", c.claimed);
        if (c.loads) {
            auto sound = Sound::fromBytes(bytes);
            EXPECT_NEAR(sound->length, 4410.0 * 1000 / c.claimed, 1);
        } else {
            EXPECT_THROW(Sound::fromBytes(bytes), display::Error);
        }
    }
}

TEST(SoundDecoding, RefusesSoundsLongerThanTheLimit) {
    // Ten seconds at 8 kHz, chained one after another past the limit: decoding stops there.
    const auto link = [](int serial) {
        return fixture::encodeOgg(
            80000, 8000, 1, [](long, int) { return 0.0f; }, "", "", 0, serial);
    };
    std::vector<std::uint8_t> chained;
    const int links = static_cast<int>(Sound::MAX_LENGTH / 10000) + 1;
    for (int i = 1; i <= links; ++i) {
        const auto bytes = link(i);
        chained.insert(chained.end(), bytes.begin(), bytes.end());
    }
    EXPECT_THROW(Sound::fromBytes(chained), display::Error);

    std::vector<std::uint8_t> two = link(1);
    const auto second = link(2);
    two.insert(two.end(), second.begin(), second.end());
    EXPECT_NEAR(Sound::fromBytes(two)->length, 20000, 1);
}

TEST(SoundDecoding, RefusesAChainWhoseLastLinkIsCutInItsHeaders) {
    // Opened for seeking, such a chain makes libvorbisfile lose what it read of it: the list of
    // the cut link's serial numbers, and the headers of a whole link before it. The leak check
    // at exit is part of this test's verdict.
    const auto link = [](int serial) {
        return fixture::encodeOgg(
            4410, 44100, 1, [](long, int) { return 0.0f; }, "", "", 0, serial);
    };
    const auto last = link(9);
    const std::uint8_t capture[] = {'O', 'g', 'g', 'S'};
    // The identification page ends where the next page starts.
    const auto idPageEnd = static_cast<size_t>(
        std::search(last.begin() + 1, last.end(), std::begin(capture), std::end(capture)) - last.begin());
    ASSERT_LT(idPageEnd + 100, last.size());
    struct Case {
        int wholeLinks;
        size_t cut; // bytes of the last link kept
    };
    const Case cases[] = {{1, idPageEnd}, {1, idPageEnd + 100}, {2, idPageEnd + 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wholeLinks << " whole links, " << c.cut << " bytes of the last");
        std::vector<std::uint8_t> chained;
        for (int serial = 1; serial <= c.wholeLinks; ++serial) {
            const auto whole = link(serial);
            chained.insert(chained.end(), whole.begin(), whole.end());
        }
        chained.insert(chained.end(), last.begin(), last.begin() + static_cast<std::ptrdiff_t>(c.cut));
        EXPECT_THROW(Sound::fromBytes(chained), display::Error);
    }
}

namespace {

std::shared_ptr<const app::PcmBuffer> silence(double ms) {
    auto pcm = std::make_shared<app::PcmBuffer>();
    pcm->samples.assign(static_cast<size_t>(ms * app::kMixRate / 1000) * 2, 0.25f);
    return pcm;
}

struct Playback : ::testing::Test {
    double now = 0;
    std::unique_ptr<app::HeadlessAudioDevice> device;
    void SetUp() override {
        app::AudioMixer::shared().reset();
        device = std::make_unique<app::HeadlessAudioDevice>([this] { return now; });
    }
    void TearDown() override {
        device.reset();
        app::AudioMixer::shared().reset();
        SoundChannel::pumpEvents(); // nothing left to report
    }
    // One frame of the game loop.
    void frame(double ms) {
        now += ms;
        SoundChannel::pumpEvents();
    }
};

// A sound a test leaves playing would complete in a later test, into listeners that point at
// this test's stack, and an output a first play opened would stay for the next suites: these
// tests end with the mixer emptied, its channels dropped and that output closed.
struct SoundOnSdl : ::testing::Test {
    void TearDown() override {
        app::AudioMixer::shared().reset();
        SoundChannel::pumpEvents();
        EXPECT_EQ(SoundChannel::playingCount(), 0u);
        SoundChannel::closeDefaultOutput();
    }
};
struct SoundInHeadlessApplication : SoundOnSdl {};

} // namespace

TEST_F(Playback, StartsAtFiveSecondsAndCountsExactly) {
    auto song = Sound::fromPcm(silence(60000));
    EXPECT_EQ(song->length, 60000);
    auto channel = song->play(5000);
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->get_position(), 5000);
    Float last = channel->get_position();
    for (int i = 0; i < 240; ++i) {
        frame(1000.0 / 120);
        const Float p = channel->get_position();
        EXPECT_GE(p, last);
        last = p;
    }
    frame(0);
    // 2 s of frames at 120 Hz: whole audio frames only, so within one frame of 7000 ms.
    EXPECT_NEAR(channel->get_position(), 7000, 1000.0 / app::kMixRate);
    now = 3000; // exact time
    SoundChannel::pumpEvents();
    EXPECT_EQ(channel->get_position(), 8000);
    channel->stop();
    EXPECT_EQ(channel->get_position(), 8000);
    frame(100);
    EXPECT_EQ(channel->get_position(), 8000);
}

TEST_F(Playback, CompletionArrivesOnceOnTheGameThread) {
    auto sound = Sound::fromPcm(silence(100));
    auto channel = sound->play();
    int completions = 0;
    std::thread::id where;
    channel->addEventListener(SoundChannel::SOUND_COMPLETE, [&](Event& e) {
        ++completions;
        where = std::this_thread::get_id();
        EXPECT_EQ(e.type, "soundComplete");
    });
    channel.reset(); // nobody holds it: it still plays to its end and reports
    for (int i = 0; i < 30; ++i)
        frame(10);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(where, std::this_thread::get_id());
    EXPECT_EQ(SoundChannel::playingCount(), 0u);
}

TEST_F(Playback, LoopsAndStops) {
    auto sound = Sound::fromPcm(silence(100));
    int looped = 0, stopped = 0;
    auto loops = sound->play(50, 2); // three passes of 50 ms
    loops->addEventListener(SoundChannel::SOUND_COMPLETE, [&](Event&) { ++looped; });
    auto stops = sound->play(0);
    stops->addEventListener(SoundChannel::SOUND_COMPLETE, [&](Event&) { ++stopped; });
    frame(70);
    EXPECT_EQ(loops->get_position(), 70);
    stops->stop();
    frame(79);
    EXPECT_EQ(looped, 0);
    frame(1);
    EXPECT_EQ(looped, 1);
    EXPECT_EQ(loops->get_position(), 100);
    frame(500);
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(looped, 1);
}

TEST_F(Playback, VolumesPansAndTheChannelLimit) {
    auto sound = Sound::fromPcm(silence(1000));
    auto quiet = sound->play(0, 0, make<SoundTransform>(0.5, -1));
    frame(10);
    EXPECT_FLOAT_EQ(quiet->get_leftPeak(), 0.125f);
    EXPECT_FLOAT_EQ(quiet->get_rightPeak(), 0.0f);
    quiet->set_soundTransform(make<SoundTransform>(1, 0));
    frame(10);
    EXPECT_FLOAT_EQ(quiet->get_rightPeak(), 0.25f);
    EXPECT_EQ(quiet->get_soundTransform()->volume, 1);

    std::vector<Ref<SoundChannel>> channels;
    for (int i = 1; i < app::kMaxVoices; ++i)
        channels.push_back(sound->play());
    for (const auto& c : channels)
        EXPECT_TRUE(c);
    EXPECT_FALSE(sound->play());
    channels.back()->stop();
    EXPECT_TRUE(sound->play());
    EXPECT_FALSE(Sound::fromPcm(nullptr)->play());
}

TEST_F(SoundOnSdl, PlaysThroughTheDummyDriverAndReportsOnThisThread) {
    app::AudioMixer::shared().reset();
    auto device = app::SdlAudioDevice::open(nullptr);
    ASSERT_TRUE(device);
    auto sound = Sound::fromBytes(fixture::sineOgg(0.05));
    auto channel = sound->play();
    ASSERT_TRUE(channel);
    int completions = 0;
    std::thread::id where;
    channel->addEventListener(SoundChannel::SOUND_COMPLETE, [&](Event&) {
        ++completions;
        where = std::this_thread::get_id();
    });
    Float last = 0;
    for (int i = 0; i < 400 && completions == 0; ++i) {
        SoundChannel::pumpEvents();
        EXPECT_GE(channel->get_position(), last);
        last = channel->get_position();
        SDL_Delay(5);
    }
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(where, std::this_thread::get_id());
    EXPECT_NEAR(channel->get_position(), sound->length, 1);
    device.reset();
    app::AudioMixer::shared().setClock(nullptr);
}

TEST_F(SoundInHeadlessApplication, FollowsTheInjectedClock) {
    app::AudioMixer::shared().reset();
    app::Application application;
    app::Headless headless(application, 1000);
    auto channel = Sound::fromPcm(silence(1000))->play(250);
    ASSERT_TRUE(channel);
    ASSERT_NE(app::AudioDevice::current(), nullptr); // opened on first use, on the application's clock
    headless.clock().advance(500);
    SoundChannel::pumpEvents();
    EXPECT_EQ(channel->get_position(), 750);
    channel->stop();
}

TEST_F(SoundInHeadlessApplication, CompletionArrivesBetweenFramesOfTheStage) {
    app::AudioMixer::shared().reset();
    app::Application application;
    auto stage = make<Stage>(1280, 720);
    application.setEventSink(stage.get());
    application.setFrameRate(100);
    app::Headless headless(application);
    auto channel = Sound::fromPcm(silence(95))->play();
    std::vector<double> completedAt;
    channel->addEventListener(SoundChannel::SOUND_COMPLETE,
                              [&](Event&) { completedAt.push_back(headless.clock().nowMs()); });
    headless.runFrames(20);
    // 95 ms of sound is over by the frame at 100 ms, and reported there once.
    EXPECT_EQ(completedAt, std::vector<double>{100});
    application.setEventSink(nullptr);
}
