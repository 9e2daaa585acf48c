// Stand-ins for the stage set-up and the notes group until they are built.

#include "source/PlayState.h"

void PlayState::buildStage() {}

void PlayState::addStageEffects() {}

void PlayState::setNotesCameras(const ArrayRef<Ref<NxCamera>>&) {}

void PlayState::notePass(const Ref<Note>&) {}

void PlayState::placeNotesFromStartTime() {}

void PlayState::spawnNextNote() {}

void PlayState::runNotePass() {}
