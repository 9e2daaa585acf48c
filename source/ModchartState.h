#pragma once
// The song script as the play screen sees it: call a script function, set and read a
// global, close the script. The Lua bridge behind it comes later; until then no script
// opens (createModchartState gives null unless a maker is installed, as tests do).

#include <functional>
#include <string>
#include <vector>

#include "runtime/Dynamic.h"
#include "runtime/Reflect.h"

class ModchartState : public rt::Object {
    RT_CLASS(ModchartState)

    // Calls the script function of that name when it exists.
    virtual void executeState(const std::string& name, std::vector<rt::Dynamic> args) = 0;
    virtual void setVar(const std::string& name, const rt::Dynamic& value) = 0;
    // The global's value, or null when it is not set; type is "float" or "bool".
    virtual rt::Dynamic getVar(const std::string& name, const std::string& type) = 0;
    virtual void die() = 0;

    // Opens the song's script through the installed maker; null without one.
    static Ref<ModchartState> createModchartState();
    static std::function<Ref<ModchartState>()> maker;
};
