#pragma once
// The options menu: four categories of option entries (Options.h) as sprite-font rows over
// the menus' animated background. Accept opens a category or runs the highlighted entry;
// left and right step the two stepped entries, or else the timing offset ("offset"); the
// reset binding sets the offset to 0; back closes a category, or leaves for the main menu
// from the list. The settings store is flushed on every update (a flush of an unchanged
// store writes nothing).

#include <memory>
#include <string>
#include <vector>

#include "nexus/NxSprite.h"
#include "nexus/group/NxTypedGroup.h"
#include "nexus/text/NxText.h"
#include "source/MusicBeatState.h"
#include "source/Options.h"

class Alphabet;

class OptionsMenu : public MusicBeatState {
    RT_CLASS(OptionsMenu)

    Int curSelected = 0;
    std::vector<Ref<OptionCategory>> options;
    Bool acceptInput = true;
    std::string currentDescription;
    Ref<NxTypedGroup<Alphabet>> grpControls;
    Ref<OptionCategory> currentSelectedCat;
    Ref<NxSprite> blackBorder;
    Bool isCat = false;

    // The menu whose create ran last. Weak: a menu that was left, and its scene, must go.
    static WeakRef<OptionsMenu> instance;
    // The offset line (or a stepped entry's status line) and the description line of the
    // menu created last; the menu holds them.
    static WeakRef<NxText> versionShit;
    static WeakRef<NxText> description;

    // Builds the categories and their entries anew.
    void construct(Ref<TransitionData> transIn = nullptr, Ref<TransitionData> transOut = nullptr);

    void create() override;
    void update(Float elapsed) override;

    void changeSelection(Int change = 0);

    // "Offset (Left, Right, Shift for slow): " and the offset rounded to two decimals.
    static std::string offsetLine();

private:
    void buildRows(const std::vector<std::string>& labels);
    void showCategories();
    void openCategory(const Ref<OptionCategory>& category);
    // The highlighted entry of the open category; null in the list.
    Ref<Option> selectedOption() const;
    void adjustOffset();
    void handleSteps(const Ref<Option>& option);
    void refreshTexts();
    void accept();
};
