#pragma once
// Opening a web page in the user's browser.

#include <functional>
#include <string>

namespace app {

// Hands the address to the system's browser as one argument (never through a shell). False
// when the system refuses it; the failure is traced.
bool openURL(const std::string& url);

// Replaces what openURL does, for tests; null puts the system's browser back.
void setURLOpener(std::function<bool(const std::string&)> opener);

} // namespace app
