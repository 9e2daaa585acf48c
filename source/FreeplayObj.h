#pragma once
// One row of the free-play list: a brick with the song's title on it, the best score of the
// chosen difficulty under the title and, for four songs, a marker beside the score. The menu
// moves, fades and flickers the whole row through the group; it writes isSelected and score,
// and the row turns them into its look on its next update.

#include <optional>
#include <string>

#include "nexus/group/NxTypedSpriteGroup.h"
#include "nexus/text/NxText.h"

class FreeplayObj : public NxSpriteGroup {
    RT_CLASS(FreeplayObj)

    Bool isSelected = false;
    std::optional<std::string> song; // none for a row made without a title
    Int score = 0;
    Ref<NxSprite> bg;
    Ref<NxText> songText;
    Ref<NxText> scoreText;
    // Built for every row, a member only for the marked songs.
    Ref<NxText> copyright;

    // x and y place the brick's top-left corner; the group itself stays at (0, 0).
    void construct(Float x, Float y, std::optional<std::string> song);

    void update(Float elapsed) override;
    void destroy() override;

    std::string getSong() const;
    // The brick's midpoint as it stands now.
    Float getX();
    Float getY();

    // The four titles whose rows carry the marker; the comparison is exact.
    static bool isMarked(const std::optional<std::string>& song);
};
