#pragma once
// Lua text that defines the local function show(...): its arguments as one line, strings
// quoted as %q writes them and anything else through tostring, joined by commas. Tests that
// hold the game's string functions against LuaJIT's own compare what it gives.

namespace testsupport {

inline constexpr char kLuaShow[] = R"lua(
local function show(...)
  local t = {}
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    t[#t + 1] = type(v) == 'string' and string.format('%q', v) or tostring(v)
  end
  return table.concat(t, ',')
end
)lua";

} // namespace testsupport
