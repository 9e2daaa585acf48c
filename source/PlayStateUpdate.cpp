// The frame update.
//
// Sections: helpers, update (tempo and script; beat state and HUD; keys; clock; camera and
// zoom; death; notes), the game-over sequence.

#include "source/PlayState.h"

#include <cmath>

#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "nexus/animation/NxAnimation.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/input/keyboard/NxKeyList.h"
#include "nexus/input/keyboard/NxKeyboard.h"
#include "nexus/math/NxMath.h"
#include "nexus/math/NxPoint.h"
#include "nexus/math/NxRandom.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/tweens/NxTweenManager.h"
#include "platform/display/Stage.h"
#include "runtime/Error.h"
#include "source/AltPauseState.h"
#include "source/Boyfriend.h"
#include "source/Character.h"
#include "source/ChartingState.h"
#include "source/Conductor.h"
#include "source/DiscordClient.h"
#include "source/Event.h"
#include "source/GameOverSubstate.h"
#include "source/GlobalVideo.h"
#include "source/HealthIcon.h"
#include "source/HelperFunctions.h"
#include "source/ModchartState.h"
#include "source/PauseSubState.h"
#include "source/PlayStateChangeables.h"
#include "source/Ratings.h"
#include "source/ScrollSpeedTrack.h"
#include "source/SongAudioPreload.h"
#include "source/TimingStruct.h"
#include "source/VeskEngineData.h"
#include "source/WiggleEffect.h"

// ---- helpers ----

namespace {

bool updateKeyJustPressed(Bool (NxKeyList::*key)() const) {
    return NxG::keys && NxG::keys->justPressed && (NxG::keys->justPressed.get()->*key)();
}

// A script flag read back: the Lua boolean true, a number whose whole part is not 0, or the
// text "true" (which the bridge already turned into true).
bool updateScriptFlag(const rt::Dynamic& value) {
    if (value.isBool()) return value.asBool();
    if (value.isNumber()) return std::trunc(value.toFloat()) != 0;
    return false;
}

std::string updateAnimName(const NxSprite& sprite) {
    return sprite.animation->_curAnim ? sprite.animation->get_name().value_or("") : "";
}

void updateShowFrame(NxSprite& sprite, Int frame) {
    if (sprite.animation->_curAnim) sprite.animation->_curAnim->set_curFrame(frame);
}

// Whether beat b is a girlfriend cheer (1), another beat of the song's range (0) or outside
// it (-1).
int updateCheer(const std::string& song, Int b) {
    auto in = [](bool range, bool cheer) { return range ? (cheer ? 1 : 0) : -1; };
    if (song == "Blasted") return in(b >= 31 && b <= 189 && !(b >= 90 && b <= 128), b % 4 == 2);
    if (song == "Bobbin") return in(b >= 6 && b <= 129, b % 8 == 7);
    if (song == "Cocoa") return in(b < 65 || (b >= 131 && b <= 144), b % 16 == 15);
    if (song == "Eggnog") return in(b >= 11 && b <= 219 && b != 111, b % 8 == 7);
    if (song == "Metro Nice") return in(b <= 249 && b != 184 && b != 216, b % 16 == 8);
    return -1;
}

} // namespace

// ---- update ----

void PlayState::update(Float elapsed) {
    if (chartRefused) return; // nothing was built; the menu follows
    catchUpTweens();
    perfectMode = false;
    popUpsThisFrame = 0;

    // The chart's tempo map in use again, once the first frames have passed (the screen's
    // base set-up emptied the segments).
    if (updateFrame == 4) {
        TimingStruct::setTimings(tempoMap);
        updateFrame = 5;
    } else if (updateFrame != 5) {
        ++updateFrame;
    }

    if (Ref<TimingStruct> timing = TimingStruct::getTimingAtTimestamp(Conductor::songPosition)) {
        if (timing->bpm != Conductor::bpm) {
            TRACE("BPM CHANGE to ", timing->bpm);
            Conductor::changeBPM(timing->bpm, false);
        }
    }

    {
        const rt::Dynamic events = SONG.get("eventObjects");
        if (!speedTrack || !speedTrack->tracks(events))
            speedTrack = std::make_shared<ScrollSpeedTrack>(events);
        if (const std::optional<Float> speed = speedTrack->speedAt(curDecimalBeat))
            PlayStateChangeables::scrollSpeed = *speed;
    }

    if (PlayStateChangeables::botPlay && updateKeyJustPressed(&NxKeyList::get_ONE) && camHUD)
        camHUD->set_visible(!camHUD->visible);

    // An ended background video takes its sprite and the focus handlers with it, once.
    if (useVideo && GlobalVideo::get() && !stopUpdate) checkVideoEnded();

    if (executeModchart && luaModchart && songStarted) {
        // Held here: the script may end the song, and with it the play screen's hold.
        const Ref<ModchartState> script = luaModchart;
        const Float songPos = Conductor::songPosition;
        script->setVar("songPos", songPos);
        script->setVar("hudZoom", camHUD->zoom);
        script->setVar("cameraZoom", camGame->zoom);
        // The script's elapsed is the song's time since its last update (the first one's since
        // the song's start), not the engine's step, which is cut at 0.1 s: however slow the
        // frames, its updates add up to songPos. Never below 0: after the song went back (a
        // resync to the music) they give 0 until it is past where it was.
        Float songElapsed = 0;
        if (std::isfinite(songPos) && songPos > scriptSongPos) {
            songElapsed = (songPos - scriptSongPos) / 1000;
            scriptSongPos = songPos;
        }
        script->executeState("update", {rt::Dynamic(songElapsed)});
        // A copy: an effect's update may reach code that changes the list.
        const std::vector<Ref<WiggleEffect>> wiggles = luaWiggles;
        for (const Ref<WiggleEffect>& wiggle : wiggles) {
            TRACE("wiggle le gaming");
            if (wiggle) wiggle->update(songElapsed);
        }
    }
    // A script its update switched off (or whose song it ended) leaves the cameras and the HUD
    // as they are.
    if (executeModchart && luaModchart && songStarted) {
        const Ref<ModchartState> script = luaModchart;
        // A global that is no finite number ('spin', 0/0) leaves its camera's angle as it was.
        for (const auto& [global, camera] :
             {std::pair<const char*, NxCamera*>{"cameraAngle", camGame.get()},
              std::pair<const char*, NxCamera*>{"camHudAngle", camHUD.get()}}) {
            const Float angle = script->getVar(global, "float").toFloat();
            if (std::isfinite(angle))
                camera->set_angle(angle);
            else
                ModchartState::traceScriptProblem(std::string(global) +
                                                  " is not a finite number: its camera keeps its angle");
        }
        const bool onlyStrums = updateScriptFlag(script->getVar("showOnlyStrums", "bool"));
        for (const Ref<NxSprite>& hud : {healthBarBG, Ref<NxSprite>(healthBar), Ref<NxSprite>(iconP1),
                                         Ref<NxSprite>(iconP2), Ref<NxSprite>(scoreTxt)})
            if (hud) hud->set_visible(!onlyStrums);
        const bool line1 = updateScriptFlag(script->getVar("strumLine1Visible", "bool"));
        const bool line2 = updateScriptFlag(script->getVar("strumLine2Visible", "bool"));
        for (size_t lane = 0; lane < 4; ++lane) {
            if (strumLineNotes && lane < strumLineNotes->members->size() && strumLineNotes->members->at(lane))
                strumLineNotes->members->at(lane)->set_visible(line1);
            if (playerStrums && lane < playerStrums->members->size() && playerStrums->members->at(lane))
                playerStrums->members->at(lane)->set_visible(line2);
        }
    }

    {
        // Newest first: the old hits sit at the end.
        notesHitArray.insert(notesHitArray.begin(), npsHitsPending.rbegin(), npsHitsPending.rend());
        npsHitsPending.clear();
        const Float now = nowForNps();
        while (!notesHitArray.empty() && notesHitArray.back() + 1000 < now)
            notesHitArray.pop_back();
        nps = Int(notesHitArray.size());
        if (nps > maxNPS) maxNPS = nps;
    }

    if (updateKeyJustPressed(&NxKeyList::get_NINE) && iconP1) {
        if (updateAnimName(*iconP1) == "bf-old")
            iconP1->animation->play(SONG.get("player1").toString());
        else
            iconP1->animation->play(std::string("bf-old"));
    }

    MusicBeatState::update(elapsed);

    if (scoreTxt) {
        scoreTxt->set_text(Ratings::CalculateRanking(songScore, songScoreDef, nps, maxNPS, accuracy));
        scoreTxt->x = originalX - (Float(scoreTxt->text.size()) * scoreTxt->frameHeight) / 2 + 335;
    }

    Ref<Controls> controls = get_controls();
    if (controls && controls->get_PAUSE() && startedCountdown && canPause) {
        persistentUpdate = false;
        persistentDraw = true;
        paused = true;
        if (NxG::random->float_(0, 100) < 0.1) {
            TRACE("GITAROO MAN EASTER EGG");
            NxG::switchState(make<AltPauseState>());
        } else {
            const auto [x, y] = playerOnScreen();
            openSubState(make<PauseSubState>(x, y));
        }
    }

    if (updateKeyJustPressed(&NxKeyList::get_SEVEN)) {
        if (useVideo) {
            stopBackgroundVideo();
            removedVideo = true;
        }
        cannotDie = true;
        // The script goes before the editor: nothing of it may run against the editor.
        if (luaModchart) {
            Ref<ModchartState> script = std::move(luaModchart);
            luaModchart = nullptr;
            script->die();
        }
        DiscordClient::changePresence("Chart Editor", std::nullopt, std::nullopt, true);
        NxG::switchState(make<ChartingState>());
        if (display::Stage* stage = NxG::get_stage()) {
            stage->removeEventListener(display::KeyboardEvent::KEY_DOWN,
                                       display::ListenerKey::of(this, &PlayState::handleInput));
            stage->removeEventListener(display::KeyboardEvent::KEY_UP,
                                       display::ListenerKey::of(this, &PlayState::releaseInput));
        }
    }

    if (iconP1 && iconP2 && healthBar) {
        for (const Ref<HealthIcon>& icon : {iconP1, iconP2}) {
            icon->setGraphicSize(rt::floatToInt(150 + (icon->width - 150) * 0.5));
            icon->updateHitbox();
        }
        const Float p = NxMath::remapToRange(healthBar->get_percent(), 0, 100, 100, 0) * 0.01;
        iconP1->x = healthBar->x + healthBar->width * p - 26;
        iconP2->x = healthBar->x + healthBar->width * p - (iconP2->width - 26);
    }

    if (health > 2) health = 2;
    if (iconP1 && iconP2 && healthBar) {
        const Float percent = healthBar->get_percent();
        updateShowFrame(*iconP1, percent < 20 ? 1 : 0);
        updateShowFrame(*iconP2, percent > 80 ? 1 : 0);
    }

    // Song clock.
    if (!startingSong) {
        Conductor::songPosition += NxG::elapsed * 1000;
        // The playing track's own position is exact (the mixer counts the frames the device
        // took); the elapsed time alone drifts from it by the device's latency and jitter.
        if (songStarted && !paused && NxG::sound && NxG::sound->music && NxG::sound->music->get_playing())
            Conductor::songPosition = NxG::sound->music->get_time();
        // A step that moved the song further than the engine lets a step advance (a slow
        // frame) judges the notes that came due in it at their own times, in order; the
        // spawning and the note pass below then carry on from the new position.
        if (songStarted && !paused) {
            if (Conductor::songPosition - chartJudgedTo > maxStepMs())
                judgeChartUntil(Conductor::songPosition);
            else
                chartJudgedTo = Conductor::songPosition;
        }
        songPositionBar = Conductor::songPosition;
        if (!paused) {
            const Int ticks = NxG::game ? NxG::game->ticks : 0;
            songTime += ticks - previousFrameTime;
            previousFrameTime = ticks;
            if (Conductor::lastSongPos != Conductor::songPosition) {
                songTime = (songTime + Conductor::songPosition) / 2;
                Conductor::lastSongPos = Conductor::songPosition;
            }
        }
    } else if (startedCountdown) {
        if (audioPreload) audioPreload->collect();
        Conductor::songPosition += NxG::elapsed * 1000;
        if (Conductor::songPosition >= 0) startSong();
    }

    // Camera on whoever sings the section.
    const rt::Dynamic section = sectionAtStep(curStep);
    if (generatedMusic && !section.isNull()) {
        if (allowedToHeadbang && gf) {
            const std::string anim = updateAnimName(*gf);
            if (anim == "danceLeft" || anim == "danceRight" || anim == "idle") {
                const int cheer = updateCheer(curSong, curBeat);
                if (cheer == 1 && !triggeredAlready) {
                    gf->playAnim("cheer");
                    triggeredAlready = true;
                } else if (cheer == 0) {
                    triggeredAlready = false;
                }
            }
        }
        const bool mustHit = section.get("mustHitSection").toBool();
        if (luaModchart) luaModchart->setVar("mustHit", mustHit);
        auto offsets = [](Int& ox, Int& oy) {
            ox = oy = 0;
            if (!luaModchart) return;
            ox = rt::floatToInt(luaModchart->getVar("followXOffset", "float").toFloat());
            oy = rt::floatToInt(luaModchart->getVar("followYOffset", "float").toFloat());
        };
        NxPoint* mid = NxPoint::get();
        if (!mustHit && dad && camFollow) {
            dad->getMidpoint(mid);
            if (camFollow->x != mid->x + 150) {
                Int ox, oy;
                offsets(ox, oy);
                camFollow->setPosition(mid->x + 150 + ox, mid->y - 100 + oy);
                if (luaModchart) luaModchart->executeState("playerTwoTurn", {});
                const std::string& who = dad->curCharacter;
                if (who == "rilo-voca") {
                    camFollow->y = mid->y + 35;
                } else if (who == "mom" || who == "mom-car") {
                    camFollow->y = mid->y;
                } else if (who == "rival" || who == "rival-angry") {
                    camFollow->y = mid->y - 430;
                    camFollow->x = mid->x - 100;
                }
            }
        }
        if (mustHit && boyfriend && camFollow) {
            boyfriend->getMidpoint(mid);
            if (camFollow->x != mid->x - 100) {
                Int ox, oy;
                offsets(ox, oy);
                camFollow->setPosition(mid->x - 100 + ox, mid->y - 100 + oy);
                if (luaModchart) luaModchart->executeState("playerOneTurn", {});
                if (curStage == "endless")
                    camFollow->x = mid->y + 100;
                else if (curStage == "expo-two")
                    camFollow->y = mid->y + 75;
            }
        }
        mid->put();
    }

    if (camZooming) {
        camGame->set_zoom(defaultCamZoom + (camGame->zoom - defaultCamZoom) * 0.95);
        camHUD->set_zoom(1 + (camHUD->zoom - 1) * 0.95);
    }
    camZooming = !((curSong == "Zuvovidur" && curBeat >= 196 && curBeat <= 263) ||
                   (curSong == "Vude" && (curBeat == 494 || curBeat == 495)));
    if (curSong == "Fresh") {
        if (curBeat == 16) {
            camZooming = true;
            gfSpeed = 2;
        } else if (curBeat == 48) {
            gfSpeed = 1;
        } else if (curBeat == 80) {
            gfSpeed = 2;
        } else if (curBeat == 112) {
            gfSpeed = 1;
        }
    }
    if (curSong == "Bobbin" && (curBeat == 128 || curBeat == 129 || curBeat == 130) && vocals)
        vocals->set_volume(0);
    if (misses == 0 && curSong == "Endless" && curBeat == 361 && fiestaSalsa3)
        fiestaSalsa3->animation->play(std::string("deeznuts"));

    // Death and the reset key.
    if (health <= 0 && !cannotDie) {
        if (usedTimeTravel)
            health = 1;
        else
            gameOver();
    }
    if (!inCutscene && updateKeyJustPressed(&NxKeyList::get_R)) gameOver();

    // Notes.
    spawnDueNotes();
    if (generatedMusic) runNotePass();

    if (VeskEngineData::setting("cpuStrums").toBool() && cpuStrums) {
        cpuStrums->forEach([](const Ref<NxSprite>& spr) {
            if (spr->animation->get_finished()) {
                spr->animation->play(std::string("static"));
                spr->centerOffsets();
            }
        });
    }

    if (!inCutscene && songStarted) keyShit();
    endWithoutTrackAfterLastNote();
}

Float PlayState::maxStepMs() {
    const Float most = NxG::maxElapsed * NxG::timeScale * 1000;
    return std::isfinite(most) && most > 0 ? most : 100;
}

// The engine cuts a step's elapsed time at maxElapsed; while the song plays, the tweens (the
// script's among them) get the cut part too, so that they keep the music's time.
void PlayState::catchUpTweens() {
    if (!songStarted || paused || NxG::fixedTimestep || !NxG::game || !NxTween::globalManager) return;
    const Float frame = NxG::game->_elapsedMS / 1000 * NxG::timeScale;
    const Float cut = frame - NxG::maxElapsed * NxG::timeScale;
    if (cut > 0 && std::isfinite(cut)) NxTween::globalManager->update(cut);
}

// The clock the hit list is aged against: the engine's tick count, as the hits record it.
Float PlayState::nowForNps() {
    return NxG::game ? Float(NxG::game->ticks) : 0;
}

// ---- the game-over sequence ----

void PlayState::gameOver() {
    if (boyfriend) boyfriend->stunned = true;
    persistentUpdate = false;
    persistentDraw = false;
    paused = true;
    if (vocals) vocals->stop();
    if (NxG::sound && NxG::sound->music) NxG::sound->music->stop();
    const auto [x, y] = playerOnScreen();
    openSubState(make<GameOverSubstate>(x, y));
    DiscordClient::changePresence("GAME OVER -- " + SONG.get("song").toString() + " (" + storyDifficultyText +
                                      ") " + Ratings::GenerateLetterRank(accuracy),
                                  presenceScoreBelow(), iconRPC);
}
