#pragma once
// Sound tests play on a headless audio device whose clock the test advances, so every
// position is exact. Each test gets a fresh sound front end (the global volume and mute)
// and an empty tween manager; the sounds are made from short PCM buffers.

#include <gtest/gtest.h>

#include <memory>

#include "nexus/NxG.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/tweens/NxTweenManager.h"
#include "platform/app/AudioDevice.h"
#include "platform/display/Sound.h"
#include "platform/display/SoundChannel.h"

class SoundFixture : public ::testing::Test {
protected:
    double now = 0;
    std::unique_ptr<app::HeadlessAudioDevice> device;
    Ref<SoundFrontEnd> oldFront;

    void SetUp() override {
        app::AudioMixer::shared().reset();
        device = std::make_unique<app::HeadlessAudioDevice>([this] { return now; });
        oldFront = NxG::sound;
        NxG::sound = make<SoundFrontEnd>();
        // Whatever save an earlier test left bound does not choose the volume here.
        NxG::sound->set_volume(1);
        NxG::sound->muted = false;
        NxTween::globalManager->clear();
    }

    void TearDown() override {
        NxTween::globalManager->clear();
        if (NxG::sound) NxG::sound->destroy(true);
        NxG::sound = oldFront;
        device.reset();
        app::AudioMixer::shared().reset();
        display::SoundChannel::pumpEvents();
    }

public:
    // A sound of ms milliseconds at a steady level of 0.25.
    static Ref<display::Sound> pcm(double ms) {
        auto buffer = std::make_shared<app::PcmBuffer>();
        buffer->samples.assign(static_cast<size_t>(ms * app::kMixRate / 1000) * 2, 0.25f);
        return display::Sound::fromPcm(buffer);
    }

    static Ref<NxSound> loaded(double ms, Bool looped = false, Bool autoDestroy = false) {
        auto sound = make<NxSound>();
        sound->loadEmbedded(pcm(ms), looped, autoDestroy);
        return sound;
    }

    // One step of the game loop: the clock moves on, completions arrive, the sounds update.
    void step(double ms, std::initializer_list<Ref<NxSound>> sounds = {}) {
        now += ms;
        display::SoundChannel::pumpEvents();
        for (const auto& sound : sounds)
            if (sound->exists && sound->active) sound->update(ms / 1000);
        NxTween::globalManager->update(ms / 1000);
    }
};
