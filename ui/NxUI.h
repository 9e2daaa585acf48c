#pragma once
// A page of widgets: a sprite group whose members are drawn in adding order and placed by
// offsets from the page's top left. A tab menu shows one page at a time, the page whose
// name is its selected tab's.
//
// Also the kit's two shared services: reporting a widget's event to the current state, and
// the pointer's position in a widget's own space (its camera and scroll factor), so every
// widget hit-tests alike.

#include <string>

#include "nexus/group/NxTypedSpriteGroup.h"
#include "runtime/Dynamic.h"

class NxUITabMenu;

class NxUI : public NxSpriteGroup {
    RT_CLASS(NxUI)

    // The kit's one plain look: a dark page body, so the white text that screens put on their
    // pages reads; white fields and list rows with black text; dark buttons with white signs.
    static constexpr NxColor BORDER_COLOR = 0xFF808080u;
    static constexpr NxColor BACK_COLOR = 0xFFFFFFFFu;
    static constexpr NxColor BODY_COLOR = 0xFF33304Au;
    static constexpr NxColor BUTTON_COLOR = 0xFF5E5A86u;
    static constexpr NxColor ROW_COLOR = 0xFFF0F0F0u;
    static constexpr NxColor TEXT_COLOR = 0xFF000000u;
    static constexpr NxColor BUTTON_TEXT_COLOR = 0xFFFFFFFFu;
    static constexpr NxColor LABEL_COLOR = 0xFFFFFFFFu;

    std::string name;

    // The kit builds no layout from data: pages are built in code, so layout must be null.
    void construct(const rt::Dynamic& layout = {}, const Ref<NxUITabMenu>& owner = nullptr);
    Ref<NxUITabMenu> getOwner() const { return _owner.lock(); }

    // Hands a widget's event to the current state's getEvent when that state is a widget
    // state; elsewhere nothing happens.
    static void event(const std::string& name, const rt::Dynamic& sender, const rt::Dynamic& data = {},
                      const rt::Dynamic& params = {});
    // Whether the mouse lies in the rectangle (x, y, width, height) given in the space of the
    // object: its first camera (or the main one) and its scroll factor. With a scroll factor
    // of (0, 0) this is the camera's screen, however the camera scrolls. A hidden object is
    // never under the mouse.
    static Bool mouseIn(const NxObject& object, Float x, Float y, Float width, Float height);
    // The mouse's position in the object's space (see mouseIn), into out.
    static void mousePosition(const NxObject& object, Float& outX, Float& outY);
    // The top of the object's camera view in the object's space, and its height.
    static void viewRange(const NxObject& object, Float& top, Float& height);

private:
    WeakRef<NxUITabMenu> _owner; // the menu may go first
};
