#pragma once
// The script function library: every script function's name and body after the bridge's own
// four, in the order they are registered (a name given twice keeps its second body).

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "source/ModchartState.h"

std::vector<std::pair<std::string, ModchartState::HostFunction>>
modchartLibrary(const std::weak_ptr<ModchartState>& bridge);
