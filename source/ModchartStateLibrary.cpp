// The script function library: the bodies behind the names a song script calls, registered
// in their fixed order. Every body reads its target when called; a target that is missing
// (an actor id that resolves to nothing, a note index past the list, a note without the one
// before it, a lane outside its receptor row, no video, no window) makes a setter do nothing
// and a getter give 0 or false.
// Sections: arguments, targets, sprites and video, cameras and play state, rendered notes,
// actors, window, tweens, the list.
#include <cmath>
#include <cstdlib>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/tweens/NxEase.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/tweens/VarTween.h"
#include "platform/app/Application.h"
#include "platform/app/Window.h"
#include "runtime/Error.h"
#include "runtime/Numbers.h"
#include "source/GlobalVideo.h"
#include "source/LuaApi.h"
#include "source/LuaSandbox.h"
#include "source/ModchartState.h"
#include "source/ModchartStateLibrary.h"
#include "source/Note.h"
#include "source/PlayState.h"

namespace {

using HostFunction = ModchartState::HostFunction;

// ---- arguments ----
// A missing or nil argument reads as 0, 0.0, a null string or false; extra ones are ignored.

const rt::Dynamic& arg(const rt::Args& args, size_t i) {
    static const rt::Dynamic none;
    return i < args.size() ? args[i] : none;
}

Float argFloat(const rt::Args& args, size_t i) {
    const rt::Dynamic& value = arg(args, i);
    if (value.isNumber()) return value.toFloat();
    if (value.isBool()) return value.asBool() ? 1 : 0;
    if (value.isString()) return rt::parseFloat(value.asString()).value_or(0);
    return 0;
}

// A value a setter stores as it is: NaN or an infinity would fail every tween and sum it
// later meets, so the call fails instead.
Float argFinite(const rt::Args& args, size_t i, const char* function) {
    const Float value = argFloat(args, i);
    if (!std::isfinite(value))
        throw rt::Error(std::string(function) + ": argument " + std::to_string(i + 1) +
                        " is not a finite number");
    return value;
}

// Truncated toward zero; NaN and values past the 32-bit range read as 0.
Int argInt(const rt::Args& args, size_t i) {
    return rt::floatToInt(argFloat(args, i));
}

bool argBool(const rt::Args& args, size_t i) {
    return argInt(args, i) != 0;
}

// A number arrives as its decimal text.
std::optional<std::string> argText(const rt::Args& args, size_t i) {
    const rt::Dynamic& value = arg(args, i);
    if (value.isNull()) return std::nullopt;
    if (value.isNumber()) {
        const Float number = value.toFloat();
        if (std::trunc(number) == number && std::abs(number) < 1e15) return std::to_string(int64_t(number));
    }
    return value.toString();
}

std::string argId(const rt::Args& args, size_t i) {
    return argText(args, i).value_or("");
}

// ---- targets ----

Ref<rt::Object> actor(const std::weak_ptr<ModchartState>& weak, const std::string& id) {
    const Ref<ModchartState> self = weak.lock();
    if (!self) return nullptr;
    const rt::Dynamic found = self->getActorByName(id);
    return found.isObject() ? found.asObject() : nullptr;
}

Ref<Note> renderedNote(Int index) {
    const Ref<PlayState> play = PlayState::instance;
    if (!play || !play->notes || !play->notes->members || index < 0) return nullptr;
    if (size_t(index) >= play->notes->members->size()) return nullptr;
    return play->notes->members->at(size_t(index));
}

Ref<NxCamera> hudCamera() {
    const Ref<PlayState> play = PlayState::instance;
    return play ? play->camHUD : nullptr;
}

app::Window* mainWindow() {
    app::Application* application = app::Application::current();
    return application ? application->mainWindow() : nullptr;
}

Float numberOf(const rt::Dynamic& value) {
    return value.isNumber() ? value.toFloat() : 0;
}

void setField(const Ref<rt::Object>& object, const char* field, const rt::Dynamic& value) {
    if (object) rt::Reflect::setProperty(object, field, value);
}

// A field's value as the script reads it: numbers pass, anything else (or no target) is 0.
rt::Dynamic fieldOf(const Ref<rt::Object>& object, const char* field) {
    if (!object) return rt::Dynamic(Int(0));
    const rt::Dynamic value = rt::Reflect::getProperty(object, field);
    return value.isNumber() ? value : rt::Dynamic(Int(0));
}

// x or y of a point field (velocity, acceleration, drag).
void setPointField(const Ref<rt::Object>& object, const char* point, const char* axis, Int value) {
    if (!object) return;
    const rt::Dynamic target = rt::Reflect::getProperty(object, point);
    if (target.isObject() && target.asObject()) rt::Reflect::setProperty(target.asObject(), axis, value);
}

// setGraphicSize by name; an actor without it fails the script call.
void setGraphicSize(const Ref<rt::Object>& object, Float width, std::optional<Float> height) {
    rt::Args args{rt::floatToInt(width)};
    if (height) args.push_back(rt::floatToInt(*height));
    rt::Reflect::callMethod(object, "setGraphicSize", args);
}

// ---- tweens ----

enum class Target { Camera, Hud, Actor };

// Longer tweens are cut to this; a duration from a script may be 1e20.
constexpr Float MAX_TWEEN_SECONDS = 3600;

// A number unique to a state: a state opened later, even at the address of a closed one, has
// another. 0 without a state.
int64_t stateEpoch(lua_State* L) {
    return LuaSandbox::serial(L);
}

// One engine tween on the target resolved now. Its completion calls the script's function by
// name with the id (or "camera"), but only while the bridge and the state it was made in
// are both still there: after die there is nothing to call into.
void startTween(const std::weak_ptr<ModchartState>& weak, Target kind, const std::string& id,
                const rt::Dynamic& values, Float time, Float (*ease)(Float),
                const std::optional<std::string>& onComplete) {
    Ref<rt::Object> target;
    if (kind == Target::Camera)
        target = NxG::camera;
    else if (kind == Target::Hud)
        target = hudCamera();
    else
        target = actor(weak, id);
    if (!target) return;
    // The tween reads where it starts from at its first step, in the game's frame, and fails
    // there on a value that is no number: so each field is checked here, in the script's call.
    for (const std::string& field : rt::Reflect::fields(values)) {
        const rt::Dynamic now = rt::Reflect::getProperty(target, field);
        if (!now.isNumber() || !std::isfinite(now.toFloat()))
            throw rt::Error("cannot tween " + field + ": it does not hold a finite number");
        if (!std::isfinite(values.get(field).toFloat()))
            throw rt::Error("cannot tween " + field + " to a value that is not a finite number");
    }
    std::shared_ptr<void> slot = ModchartState::takeTweenSlot();
    if (!slot) return;
    const std::string passed = kind == Target::Actor ? id : "camera";
    const int64_t madeIn = stateEpoch(ModchartState::lua);
    rt::Dynamic options = rt::Dynamic::record();
    options.set("ease", NxEase::value(ease));
    options.set("onComplete", rt::Dynamic::function([weak, madeIn, passed, onComplete,
                                                     slot = std::move(slot)](const rt::Args&) {
                    if (!onComplete || onComplete->empty()) return rt::Dynamic();
                    const Ref<ModchartState> self = weak.lock();
                    if (!self || madeIn == 0 || stateEpoch(ModchartState::lua) != madeIn)
                        return rt::Dynamic();
                    // Copies: the script may end the song, and the tween with this closure goes with it.
                    const std::string name = *onComplete;
                    const std::vector<rt::Dynamic> args{rt::Dynamic(passed)};
                    self->callLua(name, args);
                    return rt::Dynamic();
                }));
    const Float duration = std::isnan(time) ? 0 : std::min(time, MAX_TWEEN_SECONDS);
    NxTween::tween(rt::Dynamic(target), values, duration, options);
}

rt::Dynamic values(std::initializer_list<std::pair<const char*, rt::Dynamic>> fields) {
    rt::Dynamic record = rt::Dynamic::record();
    for (const auto& [name, value] : fields)
        record.set(name, value);
    return record;
}

// The ten base tweens, each in three easings, and the two fades.
void addTweens(std::vector<std::pair<std::string, HostFunction>>& list,
               const std::weak_ptr<ModchartState>& weak) {
    const std::pair<const char*, Float (*)(Float)> easings[] = {
        {"", NxEase::linear}, {"Out", NxEase::cubeOut}, {"In", NxEase::cubeIn}};
    for (const auto& [suffix, ease] : easings) {
        const std::string end = suffix;
        Float (*const e)(Float) = ease;
        for (const Target kind : {Target::Camera, Target::Hud}) {
            const std::string prefix = kind == Target::Camera ? "tweenCamera" : "tweenHud";
            list.push_back({prefix + "Pos" + end, [=](const rt::Args& a) {
                                startTween(weak, kind, "", values({{"x", argInt(a, 0)}, {"y", argInt(a, 1)}}),
                                           argFloat(a, 2), e, argText(a, 3));
                                return rt::Dynamic();
                            }});
            list.push_back({prefix + "Angle" + end, [=](const rt::Args& a) {
                                startTween(weak, kind, "", values({{"angle", argFloat(a, 0)}}),
                                           argFloat(a, 1), e, argText(a, 2));
                                return rt::Dynamic();
                            }});
            list.push_back({prefix + "Zoom" + end, [=](const rt::Args& a) {
                                startTween(weak, kind, "", values({{"zoom", argFloat(a, 0)}}), argFloat(a, 1),
                                           e, argText(a, 2));
                                return rt::Dynamic();
                            }});
        }
        list.push_back({"tweenPos" + end, [=](const rt::Args& a) {
                            startTween(weak, Target::Actor, argId(a, 0),
                                       values({{"x", argInt(a, 1)}, {"y", argInt(a, 2)}}), argFloat(a, 3), e,
                                       argText(a, 4));
                            return rt::Dynamic();
                        }});
        list.push_back({"tweenPosXAngle" + end, [=](const rt::Args& a) {
                            startTween(weak, Target::Actor, argId(a, 0),
                                       values({{"x", argInt(a, 1)}, {"angle", argFloat(a, 2)}}),
                                       argFloat(a, 3), e, argText(a, 4));
                            return rt::Dynamic();
                        }});
        list.push_back({"tweenPosYAngle" + end, [=](const rt::Args& a) {
                            startTween(weak, Target::Actor, argId(a, 0),
                                       values({{"y", argInt(a, 1)}, {"angle", argFloat(a, 2)}}),
                                       argFloat(a, 3), e, argText(a, 4));
                            return rt::Dynamic();
                        }});
        list.push_back({"tweenAngle" + end, [=](const rt::Args& a) {
                            startTween(weak, Target::Actor, argId(a, 0), values({{"angle", argInt(a, 1)}}),
                                       argFloat(a, 2), e, argText(a, 3));
                            return rt::Dynamic();
                        }});
    }
    for (const auto& [name, ease] :
         {std::pair<const char*, Float (*)(Float)>{"tweenFadeIn", NxEase::circIn},
          std::pair<const char*, Float (*)(Float)>{"tweenFadeOut", NxEase::circOut}}) {
        Float (*const e)(Float) = ease;
        list.push_back({name, [=](const rt::Args& a) {
                            startTween(weak, Target::Actor, argId(a, 0), values({{"alpha", argFloat(a, 1)}}),
                                       argFloat(a, 2), e, argText(a, 3));
                            return rt::Dynamic();
                        }});
    }
}

} // namespace

// ---- the list ----

namespace {

// A video started or restarted costs what it takes on the game's thread (2.7 ms measured for a
// restart: the player's stream is reset and its first frame sought), whether or not a video
// plays, so that a loop of them is bounded by its count as a loop of plain instructions is.
constexpr long long kVideoCallCost = 2'000'000;

void chargeVideoCall() {
    if (ModchartState::lua && !LuaSandbox::charge(ModchartState::lua, kVideoCallCost))
        throw rt::Error("script ran too long");
}

} // namespace

std::vector<std::pair<std::string, ModchartState::HostFunction>>
modchartLibrary(const std::weak_ptr<ModchartState>& weak) {
    std::vector<std::pair<std::string, HostFunction>> list;
    const auto setter = [&list](const char* name, std::function<void(const rt::Args&)> body) {
        list.push_back({name, [body = std::move(body)](const rt::Args& a) {
                            body(a);
                            return rt::Dynamic();
                        }});
    };

    // Sprites and video.
    list.push_back({"destroySprite", [](const rt::Args& a) {
                        // The entry stays: the id still names the removed sprite.
                        auto found = ModchartState::luaSprites.find(argId(a, 0));
                        if (found == ModchartState::luaSprites.end()) return rt::Dynamic(false);
                        const Ref<NxSprite> sprite = found->second;
                        if (sprite && PlayState::instance) PlayState::instance->removeObject(sprite);
                        return rt::Dynamic(true);
                    }});
    setter("initBackgroundVideo", [](const rt::Args& a) {
        chargeVideoCall();
        if (!ModchartState::takeSlot("background videos", ModchartState::scriptObjects.videos,
                                     ModchartState::MAX_VIDEOS))
            return;
        const std::string path = "assets/videos/" + argId(a, 0) + ".webm";
        TRACE("playing ", path);
        if (PlayState::instance) PlayState::instance->backgroundVideo(path);
    });
    setter("pauseVideo", [](const rt::Args&) {
        const Ref<rt::Object> video = GlobalVideo::get();
        if (video && !rt::Reflect::getProperty(video, "paused").asBool())
            rt::Reflect::callMethod(video, "pause");
    });
    setter("resumeVideo", [](const rt::Args&) {
        const Ref<rt::Object> video = GlobalVideo::get();
        if (video && rt::Reflect::getProperty(video, "paused").asBool())
            rt::Reflect::callMethod(video, "resume");
    });
    setter("restartVideo", [](const rt::Args&) {
        chargeVideoCall();
        // From the first frame; a handler without a restart is left as it is.
        const Ref<rt::Object> video = GlobalVideo::get();
        if (video && video->classInfo().findMethod("restart")) rt::Reflect::callMethod(video, "restart");
    });
    list.push_back({"getVideoSpriteX", [](const rt::Args&) {
                        const Ref<PlayState> play = PlayState::instance;
                        return rt::Dynamic(play && play->videoSprite ? play->videoSprite->x : Float(0));
                    }});
    list.push_back({"getVideoSpriteY", [](const rt::Args&) {
                        const Ref<PlayState> play = PlayState::instance;
                        return rt::Dynamic(play && play->videoSprite ? play->videoSprite->y : Float(0));
                    }});
    setter("setVideoSpritePos", [](const rt::Args& a) {
        const Ref<PlayState> play = PlayState::instance;
        if (play && play->videoSprite) play->videoSprite->setPosition(argInt(a, 0), argInt(a, 1));
    });
    setter("setVideoSpriteScale", [](const rt::Args& a) {
        const Ref<PlayState> play = PlayState::instance;
        if (play && play->videoSprite)
            play->videoSprite->setGraphicSize(rt::floatToInt(play->videoSprite->width * argFloat(a, 0)));
    });

    // Cameras and play state.
    setter("setHudAngle", [](const rt::Args& a) {
        const Float angle = argFinite(a, 0, "setHudAngle");
        if (const Ref<NxCamera> hud = hudCamera()) hud->set_angle(angle);
    });
    setter("setHealth", [](const rt::Args& a) {
        const Float health = argFinite(a, 0, "setHealth");
        if (PlayState::instance) PlayState::instance->health = health;
    });
    setter("setHudPosition", [](const rt::Args& a) {
        if (const Ref<NxCamera> hud = hudCamera()) {
            hud->set_x(argInt(a, 0));
            hud->set_y(argInt(a, 1));
        }
    });
    list.push_back({"getHudX", [](const rt::Args&) {
                        const Ref<NxCamera> hud = hudCamera();
                        return rt::Dynamic(hud ? hud->x : Float(0));
                    }});
    list.push_back({"getHudY", [](const rt::Args&) {
                        const Ref<NxCamera> hud = hudCamera();
                        return rt::Dynamic(hud ? hud->y : Float(0));
                    }});
    setter("setCamPosition", [](const rt::Args& a) {
        if (const Ref<NxCamera> camera = NxG::camera) {
            camera->set_x(argInt(a, 0));
            camera->set_y(argInt(a, 1));
        }
    });
    list.push_back(
        {"getCameraX", [](const rt::Args&) { return rt::Dynamic(NxG::camera ? NxG::camera->x : Float(0)); }});
    list.push_back(
        {"getCameraY", [](const rt::Args&) { return rt::Dynamic(NxG::camera ? NxG::camera->y : Float(0)); }});
    setter("setCamZoom", [](const rt::Args& a) {
        const Float zoom = argFinite(a, 0, "setCamZoom");
        if (NxG::camera) NxG::camera->set_zoom(zoom);
    });
    setter("setHudZoom", [](const rt::Args& a) {
        const Float zoom = argFinite(a, 0, "setHudZoom");
        if (const Ref<NxCamera> hud = hudCamera()) hud->set_zoom(zoom);
    });
    setter("setStrumlineY", [](const rt::Args& a) {
        const Ref<PlayState> play = PlayState::instance;
        const Float y = argFinite(a, 0, "setStrumlineY");
        if (play && play->strumLine) play->strumLine->set_y(y);
    });

    // Rendered notes.
    list.push_back({"getRenderedNotes", [](const rt::Args&) {
                        const Ref<PlayState> play = PlayState::instance;
                        return rt::Dynamic(play && play->notes ? play->notes->length : Int(0));
                    }});
    const auto noteGetter = [&list](const char* name, std::function<rt::Dynamic(const Note&)> read,
                                    rt::Dynamic missing) {
        list.push_back({name, [read = std::move(read), missing](const rt::Args& a) {
                            const Ref<Note> note = renderedNote(argInt(a, 0));
                            return note ? read(*note) : missing;
                        }});
    };
    noteGetter(
        "getRenderedNoteX", [](const Note& n) { return rt::Dynamic(n.x); }, Float(0));
    noteGetter(
        "getRenderedNoteY", [](const Note& n) { return rt::Dynamic(n.y); }, Float(0));
    noteGetter(
        "getRenderedNoteType", [](const Note& n) { return rt::Dynamic(n.noteData); }, Int(0));
    noteGetter(
        "isSustain", [](const Note& n) { return rt::Dynamic(n.isSustainNote); }, false);
    noteGetter(
        "isParentSustain",
        [](const Note& n) {
            const Ref<Note> prev = n.get_prevNote();
            return rt::Dynamic(prev ? prev->isSustainNote : false);
        },
        false);
    noteGetter(
        "getRenderedNoteParentX",
        [](const Note& n) {
            const Ref<Note> prev = n.get_prevNote();
            return rt::Dynamic(prev ? prev->x : Float(0));
        },
        Float(0));
    noteGetter(
        "getRenderedNoteParentY",
        [](const Note& n) {
            const Ref<Note> prev = n.get_prevNote();
            return rt::Dynamic(prev ? prev->y : Float(0));
        },
        Float(0));
    noteGetter(
        "getRenderedNoteHit", [](const Note& n) { return rt::Dynamic(n.mustPress); }, false);
    noteGetter(
        "getRenderedNoteCalcX",
        [](const Note& n) {
            // The lane is only floored, so a chart's lane 7 or -3 must not reach past the row.
            const int64_t lane = std::llabs(int64_t(n.noteData));
            const Ref<NxTypedGroup<NxSprite>> row =
                n.mustPress ? PlayState::playerStrums : PlayState::strumLineNotes;
            if (!row || !row->members || lane >= int64_t(row->members->size())) return rt::Dynamic(Float(0));
            const Ref<NxSprite> strum = row->members->at(size_t(lane));
            return rt::Dynamic(strum ? strum->x : Float(0));
        },
        Float(0));
    list.push_back({"anyNotes", [](const rt::Args&) {
                        const Ref<PlayState> play = PlayState::instance;
                        return rt::Dynamic(play && play->notes && play->notes->members &&
                                           !play->notes->members->empty());
                    }});
    noteGetter(
        "getRenderedNoteStrumtime", [](const Note& n) { return rt::Dynamic(n.strumTime); }, Float(0));
    noteGetter(
        "getRenderedNoteScaleX", [](const Note& n) { return rt::Dynamic(n.scale ? n.scale->x : Float(0)); },
        Float(0));
    list.push_back({"setRenderedNotePos", [](const rt::Args& a) {
                        const Int index = argInt(a, 2);
                        const Ref<Note> note = renderedNote(index);
                        if (!note)
                            throw rt::Error(
                                "error! you cannot set a rendered notes position when it doesnt exist! ID: " +
                                std::to_string(index));
                        const Float x = argFinite(a, 0, "setRenderedNotePos");
                        const Float y = argFinite(a, 1, "setRenderedNotePos");
                        note->modifiedByLua = true;
                        note->set_x(x);
                        note->set_y(y);
                        return rt::Dynamic();
                    }});
    setter("setRenderedNoteAlpha", [](const rt::Args& a) {
        const Float alpha = argFinite(a, 0, "setRenderedNoteAlpha");
        if (const Ref<Note> note = renderedNote(argInt(a, 1))) {
            note->modifiedByLua = true;
            note->set_alpha(alpha);
        }
    });
    // A two-argument form (a factor) registered first; the three-argument one replaces it.
    setter("setRenderedNoteScale", [](const rt::Args& a) {
        if (const Ref<Note> note = renderedNote(argInt(a, 1))) {
            note->modifiedByLua = true;
            note->setGraphicSize(rt::floatToInt(note->width * argFloat(a, 0)));
        }
    });
    setter("setRenderedNoteScale", [](const rt::Args& a) {
        if (const Ref<Note> note = renderedNote(argInt(a, 2))) {
            note->modifiedByLua = true;
            note->setGraphicSize(argInt(a, 0), argInt(a, 1));
        }
    });
    noteGetter(
        "getRenderedNoteWidth", [](const Note& n) { return rt::Dynamic(n.width); }, Float(0));
    setter("setRenderedNoteAngle", [](const rt::Args& a) {
        const Float angle = argFinite(a, 0, "setRenderedNoteAngle");
        if (const Ref<Note> note = renderedNote(argInt(a, 1))) {
            note->modifiedByLua = true;
            note->set_angle(angle);
        }
    });

    // Actors: the value first, the id last.
    const auto actorInt = [&setter, weak](const char* name, const char* field) {
        setter(name,
               [weak, field](const rt::Args& a) { setField(actor(weak, argId(a, 1)), field, argInt(a, 0)); });
    };
    const auto actorPoint = [&setter, weak](const char* name, const char* point, const char* axis) {
        setter(name, [weak, point, axis](const rt::Args& a) {
            setPointField(actor(weak, argId(a, 1)), point, axis, argInt(a, 0));
        });
    };
    actorInt("setActorX", "x");
    actorPoint("setActorAccelerationX", "acceleration", "x");
    actorPoint("setActorDragX", "drag", "x");
    actorPoint("setActorVelocityX", "velocity", "x");
    setter("playActorAnimation", [weak](const rt::Args& a) {
        // An actor without playAnim fails the script call.
        if (const Ref<rt::Object> target = actor(weak, argId(a, 0)))
            rt::Reflect::callMethod(target, "playAnim", {argId(a, 1), argBool(a, 2), argBool(a, 3)});
    });
    setter("setActorAlpha", [weak](const rt::Args& a) {
        const Float alpha = argFinite(a, 0, "setActorAlpha");
        setField(actor(weak, argId(a, 1)), "alpha", alpha);
    });
    actorInt("setActorY", "y");
    actorPoint("setActorAccelerationY", "acceleration", "y");
    actorPoint("setActorDragY", "drag", "y");
    actorPoint("setActorVelocityY", "velocity", "y");
    actorInt("setActorAngle", "angle");
    setter("setActorScale", [weak](const rt::Args& a) {
        if (const Ref<rt::Object> target = actor(weak, argId(a, 1)))
            setGraphicSize(target, numberOf(fieldOf(target, "width")) * argFloat(a, 0), std::nullopt);
    });
    setter("setActorScaleXY", [weak](const rt::Args& a) {
        if (const Ref<rt::Object> target = actor(weak, argId(a, 2)))
            setGraphicSize(target, numberOf(fieldOf(target, "width")) * argFloat(a, 0),
                           numberOf(fieldOf(target, "height")) * argFloat(a, 1));
    });
    setter("setActorFlipX",
           [weak](const rt::Args& a) { setField(actor(weak, argId(a, 1)), "flipX", argBool(a, 0)); });
    setter("setActorFlipY",
           [weak](const rt::Args& a) { setField(actor(weak, argId(a, 1)), "flipY", argBool(a, 0)); });
    for (const auto& [name, field] : {std::pair<const char*, const char*>{"getActorWidth", "width"},
                                      {"getActorHeight", "height"},
                                      {"getActorAlpha", "alpha"},
                                      {"getActorAngle", "angle"},
                                      {"getActorX", "x"},
                                      {"getActorY", "y"}}) {
        const char* const f = field;
        list.push_back({name, [weak, f](const rt::Args& a) { return fieldOf(actor(weak, argId(a, 0)), f); }});
    }

    // Window: two moves for a new place, as a script that sets x then y would make.
    setter("setWindowPos", [](const rt::Args& a) {
        if (app::Window* window = mainWindow()) {
            window->move(argInt(a, 0), window->y());
            window->move(argInt(a, 0), argInt(a, 1));
        }
    });
    const auto windowGetter = [&list](const char* name, int (*read)(const app::Window&)) {
        list.push_back({name, [read](const rt::Args&) {
                            const app::Window* window = mainWindow();
                            return rt::Dynamic(Int(window ? read(*window) : 0));
                        }});
    };
    windowGetter("getWindowX", [](const app::Window& w) { return w.x(); });
    windowGetter("getWindowY", [](const app::Window& w) { return w.y(); });
    setter("resizeWindow", [](const rt::Args& a) {
        if (app::Window* window = mainWindow()) window->resize(argInt(a, 0), argInt(a, 1));
    });
    windowGetter("getScreenWidth", [](const app::Window& w) { return w.displayMode().width; });
    windowGetter("getScreenHeight", [](const app::Window& w) { return w.displayMode().height; });
    windowGetter("getWindowWidth", [](const app::Window& w) { return w.width(); });
    windowGetter("getWindowHeight", [](const app::Window& w) { return w.height(); });

    addTweens(list, weak);
    return list;
}
