#pragma once
// The records the menus hand to NxTween: the fields to reach, and the options (an ease, a
// delay and a completion) most of their tweens take.

#include <functional>
#include <initializer_list>
#include <utility>

#include "nexus/tweens/NxEase.h"
#include "runtime/Dynamic.h"

class TweenRecords {
public:
    // No "startDelay" unless it is positive, no "onComplete" without a completion.
    static rt::Dynamic options(NxEase::EaseFunction ease, std::function<void()> done = nullptr,
                               Float startDelay = 0) {
        rt::Dynamic options = rt::Dynamic::record();
        options.set("ease", NxEase::value(ease));
        if (startDelay > 0) options.set("startDelay", startDelay);
        if (done)
            options.set("onComplete", rt::Dynamic::function([done = std::move(done)](const rt::Args&) {
                            done();
                            return rt::Dynamic();
                        }));
        return options;
    }

    static rt::Dynamic fields(std::initializer_list<std::pair<const char*, Float>> fields) {
        rt::Dynamic record = rt::Dynamic::record();
        for (const auto& [name, value] : fields)
            record.set(name, value);
        return record;
    }

    TweenRecords() = delete;
};
