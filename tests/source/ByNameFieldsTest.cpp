// Every object field of the game classes reached by name reads back what was written by name:
// each field and static is offered objects of many classes (and one-element arrays of them),
// and whichever it takes must read back as the very same object. A field that takes a value
// and reads null, or another object, has lost it. The fields a script names (the characters,
// the icons, the script bridge, the video) must be among those that take one.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/group/NxTypedGroup.h"
#include "nexus/sound/NxSound.h"
#include "nexus/text/NxText.h"
#include "nexus/ui/NxBar.h"
#include "nexus/util/NxTimer.h"
#include "runtime/Error.h"
#include "runtime/Reflect.h"
#include "source/Analysis.h"
#include "source/BackgroundDancer.h"
#include "source/BackgroundGirls.h"
#include "source/Boyfriend.h"
#include "source/Character.h"
#include "source/HealthIcon.h"
#include "source/MP4Handler.h"
#include "source/ModchartState.h"
#include "source/Note.h"
#include "source/PlayState.h"
#include "source/Replay.h"
#include "source/WebmHandler.h"
#include "source/WiggleEffect.h"
#include "source/smTools/SMFile.h"
#include "tests/source/CharacterFixture.h"

namespace {

class ByNameFields : public CharacterFixture {
protected:
    std::vector<rt::Dynamic> offers;

    void SetUp() override {
        CharacterFixture::SetUp();
        const std::vector<Ref<rt::Object>> objects = {
            make<NxObject>(),
            make<NxSprite>(),
            make<NxText>(),
            make<NxCamera>(),
            make<NxSound>(),
            make<NxTimer>(),
            make<NxBar>(),
            make<NxTypedGroup<NxSprite>>(),
            make<NxTypedGroup<Note>>(),
            make<NxTypedGroup<BackgroundDancer>>(),
            make<Character>(0, 0, std::string("not in the roster")),
            make<Boyfriend>(0, 0, std::string("not in the roster")),
            make<HealthIcon>(),
            make<Note>(0, 0),
            make<PlayState>(),
            make<ModchartState>(),
            WebmHandler::create(),
            make<MP4Handler>(),
            make<Replay>(std::string("by-name")),
            // Only the identity of these matters here: no chart to read, no atlas to load.
            std::make_shared<SMFile>(),
            make<Analysis>(),
            make<WiggleEffect>(),
            std::make_shared<BackgroundGirls>(),
        };
        for (const Ref<rt::Object>& object : objects)
            offers.push_back(rt::Dynamic(object));
        for (const Ref<rt::Object>& object : objects)
            offers.push_back(rt::Dynamic::array({rt::Dynamic(object)}));
    }

    void TearDown() override {
        offers.clear();
        PlayState::instance = nullptr;
        CharacterFixture::TearDown();
    }

    static bool same(const rt::Dynamic& wrote, const rt::Dynamic& read) {
        if (wrote.isObject()) return read.sameReference(wrote);
        return read.size() == 1 && read.at(0).sameReference(wrote.at(0));
    }

    // Offers every value to one field through write; returns whether the field took one as an
    // object. A value refused (an object of another class) or turned into text, numbers or
    // flags is passed over.
    bool roundTrip(const std::string& name, const std::function<void(const rt::Dynamic&)>& write,
                   const std::function<rt::Dynamic()>& read) {
        bool took = false;
        for (const rt::Dynamic& offer : offers) {
            try {
                write(offer);
            } catch (const rt::Error&) {
                continue;
            }
            const rt::Dynamic back = read();
            const bool objects = back.isObject() || (back.isArray() && back.size() > 0 &&
                                                     (back.at(0).isObject() || back.at(0).isNull()));
            if (!back.isNull() && !objects) continue;
            EXPECT_TRUE(same(offer, back)) << name << " took " << offer.toString() << " and reads "
                                           << (back.isNull() ? "null" : back.toString());
            took = true;
        }
        return took;
    }

    // The class's own object fields and statics that took an object.
    std::set<std::string> walk(const Ref<rt::Object>& object) {
        std::set<std::string> objectFields;
        const rt::ClassInfo& info = object->classInfo();
        for (const rt::MemberInfo& member : info.members()) {
            if (!member.set) continue; // read-only: takes nothing
            const rt::Dynamic before = member.get(*object);
            if (roundTrip(
                    info.name() + "." + member.name, [&](const rt::Dynamic& v) { member.set(*object, v); },
                    [&] { return member.get(*object); }))
                objectFields.insert(member.name);
            try {
                member.rawSet(*object, before);
            } catch (const rt::Error&) {
            }
        }
        for (const rt::StaticInfo& variable : info.statics()) {
            if (!variable.set) continue;
            const rt::Dynamic before = variable.get();
            if (roundTrip(
                    info.name() + "." + variable.name, [&](const rt::Dynamic& v) { variable.set(v); },
                    [&] { return variable.get(); }))
                objectFields.insert(variable.name);
            variable.set(before);
        }
        return objectFields;
    }
};

TEST_F(ByNameFields, EveryObjectFieldReadsWhatWasWritten) {
    struct Case {
        Ref<rt::Object> object;
        std::vector<std::string> mustTake;
    } cases[] = {
        {make<PlayState>(), {"rep",          "sm",         "instance",       "dad",
                             "gf",           "boyfriend",  "strumLineNotes", "luaModchart",
                             "webmHandler",  "vocals",     "camHUD",         "notes",
                             "unspawnNotes", "iconP1",     "iconP2",         "healthBar",
                             "replayAna",    "wiggleShit", "luaWiggles",     "grpLimoDancers",
                             "bgGirls",      "video"}},
        {make<Character>(0, 0, std::string("not in the roster")), {}},
        {make<Boyfriend>(0, 0, std::string("not in the roster")), {}},
        {make<HealthIcon>(), {"sprTracker"}},
        {make<Note>(0, 0), {"prevNote"}},
        {WebmHandler::create(), {}},
        {make<WiggleEffect>(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object->classInfo().name());
        const std::set<std::string> took = walk(c.object);
        for (const std::string& name : c.mustTake)
            EXPECT_TRUE(took.count(name)) << name << " takes no object by name";
    }
}

} // namespace
