#pragma once
// The chart editor's tab pages on the headless game: a page's widgets named by kind and
// caption, their offsets within the page, and scripted clicks on them at their place on screen.

#include <string>
#include <vector>

#include "nexus/ui/NxButton.h"
#include "tests/source/ChartEditorFixture.h"
#include "ui/NxUI.h"
#include "ui/NxUICheckBox.h"
#include "ui/NxUIDropDownMenu.h"
#include "ui/NxUIInputText.h"
#include "ui/NxUINumericStepper.h"
#include "ui/NxUITabMenu.h"

class ChartEditorPagesFixture : public ChartEditorFixture {
protected:
    // A widget as "kind:caption": the caption of a button, text or check box, a stepper's name
    // (empty for the unnamed ones), a drop-down's shown label; a text input's text.
    static std::string describe(const Ref<NxSprite>& widget) {
        if (auto button = std::dynamic_pointer_cast<NxButton>(widget))
            return "button:" + (button->label ? button->label->text : std::string());
        if (auto box = std::dynamic_pointer_cast<NxUICheckBox>(widget))
            return "check:" + box->getLabel()->text;
        if (auto stepper = std::dynamic_pointer_cast<NxUINumericStepper>(widget))
            return "stepper:" + stepper->name;
        if (auto menu = std::dynamic_pointer_cast<NxUIDropDownMenu>(widget))
            return "dropdown:" + menu->selectedLabel;
        if (auto input = std::dynamic_pointer_cast<NxUIInputText>(widget))
            return "input:" + input->get_text();
        if (auto text = std::dynamic_pointer_cast<NxText>(widget)) return "text:" + text->text;
        return "other";
    }

    static Ref<NxUI> page(const Ref<ChartingState>& editor, const std::string& name) {
        for (const Ref<NxUI>& p : editor->UI_box->_pages)
            if (p->name == name) return p;
        return nullptr;
    }

    // The page's widgets in adding order.
    static std::vector<Ref<NxSprite>> widgets(const Ref<ChartingState>& editor, const std::string& name) {
        std::vector<Ref<NxSprite>> found;
        if (const Ref<NxUI> p = page(editor, name))
            for (const Ref<NxSprite>& member : *p->group->members)
                if (member) found.push_back(member);
        return found;
    }

    // The page's widget of that description, cast; null when there is none.
    template <class T>
    static Ref<T> widget(const Ref<ChartingState>& editor, const std::string& name,
                         const std::string& description) {
        for (const Ref<NxSprite>& w : widgets(editor, name))
            if (describe(w) == description) return std::dynamic_pointer_cast<T>(w);
        return nullptr;
    }

    static void showPage(const Ref<ChartingState>& editor, const std::string& name) {
        const auto& tabs = editor->UI_box->tabs;
        for (size_t i = 0; i < tabs.size(); ++i)
            if (tabs[i].name == name) editor->UI_box->set_selected_tab(Int(i));
    }

    // A click at (dx, dy) from the top left of a page's widget, at its place on screen. The
    // pointer comes from elsewhere, as a pointer that stayed from an earlier editor is not yet
    // over the new one's widgets.
    void clickOn(const Ref<NxSprite>& widget, Float dx, Float dy) {
        ASSERT_TRUE(widget);
        moveMouse(widget->x + dx + 30, widget->y + dy + 30);
        click(widget->x + dx, widget->y + dy);
    }
    void clickButton(const Ref<ChartingState>& editor, const std::string& name, const std::string& caption) {
        clickOn(widget<NxButton>(editor, name, "button:" + caption), 40, 10);
    }
};
