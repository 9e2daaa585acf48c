#pragma once
// A check box with a text label. A click on the box or its label toggles it, runs its own
// click action `callback`, then reports "click_check_box" to the state's getEvent with the box
// as sender. Setting `checked` from code calls neither.

#include <functional>
#include <string>

#include "nexus/group/NxTypedSpriteGroup.h"

class NxText;

class NxUICheckBox : public NxSpriteGroup {
    RT_CLASS(NxUICheckBox)

    static constexpr const char* CLICK_EVENT = "click_check_box";
    static constexpr Float BOX_SIZE = 11;
    static constexpr Float LABEL_GAP = 3;

    std::string name;
    Bool checked = false; // written through set_checked
    Float labelWidth = 100;
    std::function<void()> callback;

    Ref<NxSprite> box, mark;
    Ref<NxText> button_label; // see getLabel

    void construct(Float x = 0, Float y = 0, const std::string& label = "", Float labelWidth = 100,
                   std::function<void()> callback = nullptr);
    void destroy() override;
    void update(Float elapsed) override;
    // The mark follows `checked` whatever the page's visibility did to it: showing a page shows
    // every member of its widgets.
    void draw() override;

    Bool set_checked(Bool value);
    const Ref<NxText>& getLabel() const { return button_label; }

private:
    Bool isDestroyed() const { return !group; }
    void click();
};
