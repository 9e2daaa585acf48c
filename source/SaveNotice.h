#pragma once
// The notice over every screen that tells the player a save could not be written (the disk is
// full, the folder read-only): the save writer's thread keeps each file's first failure of the
// run (display::SaveWriter::takeFailures), and the notice takes them at the next frame event,
// so no frame waits on the disk. It shows for SHOWN_MS, then hides; the log has every failure.

#include <string>
#include <vector>

#include "platform/display/SaveWriter.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"

class SaveNotice : public display::Sprite {
public:
    static constexpr Int SHOWN_MS = 8000;
    // Failures named in one notice; the others are counted.
    static constexpr size_t MAX_NAMED = 3;

    Ref<display::TextField> field;

    void construct(Float x = 10, Float y = 24);

    // One frame event at this time (the enterFrame listener calls it with Lib::getTimer()):
    // shows the failures the writer has not told yet, or hides the notice once its time is up.
    void frameAt(Int ms);

    // What the notice says of failures: a line each (a path or reason from outside bounded and
    // stripped of control characters), at most MAX_NAMED.
    static std::string textFor(const std::vector<display::SaveWriter::Failure>& failures);

private:
    Int hideAt_ = 0;
    void show(const std::string& text, Int ms);
};
