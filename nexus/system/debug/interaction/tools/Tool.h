#pragma once
// The base of the debugger's interaction tools: a name, an optional shortcut label shown in
// the tooltip, an optional button in the interaction window and an optional cursor icon. The
// window owns its tools; a tool reaches its window weakly.

#include <optional>
#include <string>

#include "nexus/system/ui/NxSystemButton.h"
#include "nexus/util/INxDestroyable.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Sprite.h"

class Interaction;

class Tool : public display::Sprite, public INxDestroyable {
    RT_CLASS(Tool)

    Ref<NxSystemButton> button;
    Ref<display::BitmapData> cursor;
    std::string cursorInUse;
    std::string _name = "(Unknown tool)";
    std::optional<std::string> _shortcut;
    WeakRef<Interaction> _brain;

    void construct();

    virtual Ref<Tool> init(const Ref<Interaction>& brain);
    virtual void draw() {}
    virtual void activate() {}
    virtual void deactivate() {}

    const std::string& getName() const { return _name; }
    bool isActive();
    // Instantiates the embedded image class G with (0, 0) as the button's icon.
    template <class G> void setButton() { setButtonIcon(make<G>(0, 0)); }
    void setButtonIcon(const Ref<display::BitmapData>& icon);
    void setCursor(const Ref<display::BitmapData>& bitmap);
    void onButtonClicked();
    void destroy() override {}
};
