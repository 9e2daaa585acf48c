/*
 * Works through a queue of asset libraries one entry at a time, paced by the stage's frame events
 * or, without a stage, by a loop inside load(). Each loadNext() handles the entry at next_, moves
 * on and reports progress; after the last one it stops listening and announces completion.
 */
#include "platform/display/LibraryPreloader.h"

#include "platform/app/MessageBox.h"
#include "platform/display/Event.h"
#include "platform/display/Stage.h"
#include "runtime/Error.h"

namespace display {

void LibraryPreloader::construct(Stage* stage) {
    stage_ = stage;
}

void LibraryPreloader::addLibrary(const Ref<AssetLibrary>& library) {
    if (library) items_.push_back({library, library->name});
}

void LibraryPreloader::addLibraryName(const std::string& name) {
    items_.push_back({nullptr, name});
}

void LibraryPreloader::load() {
    // A repeated call does nothing, so a run is started only once.
    if (loading_ || complete_) return;
    loading_ = true;
    if (!stage_) {
        // Nothing paces it: everything at once.
        while (!complete_)
            loadNext();
        return;
    }
    // Held weakly, so the listener does not keep the preloader alive.
    WeakRef<LibraryPreloader> self = selfAs<LibraryPreloader>();
    stage_->addEventListener(Event::ENTER_FRAME, ListenerKey::of(this, &LibraryPreloader::loadNext),
                             [self](Event&) {
                                 if (auto preloader = self.lock()) preloader->loadNext();
                             });
}

void LibraryPreloader::loadNext() {
    if (complete_) return;
    // An empty queue goes straight to completion, with no progress report.
    if (next_ < items_.size()) {
        const Item& item = items_[next_];
        // A library handed over as an object is present already.
        if (!item.library) {
            try {
                Assets::loadLibrary(item.name);
            } catch (const rt::Error& e) {
                // A manifest is outside content (a chart author edits them): the game goes on
                // without the library's files, and says so once.
                TRACE("skipped asset library \"", item.name, "\": ", e.message());
                app::showMessageBox("Asset library skipped (" + item.name + ")",
                                    "The game goes on without the files of the library \"" + item.name +
                                        "\".\n" + e.message());
            } catch (...) {
                // next_ has not moved yet, so a listener left in place would try the same entry
                // again on the next frame.
                stopListening();
                throw;
            }
        }
        // Moved before the dispatch so that the count includes this entry, loaded or skipped:
        // three libraries report 1, 2 and 3 of 3.
        ++next_;
        onProgress.dispatch(loaded(), total());
        if (next_ < items_.size()) return;
    }
    // Set before the dispatch, so a listener that calls load() or loadNext() returns at once.
    complete_ = true;
    stopListening();
    onComplete.dispatch();
}

void LibraryPreloader::stopListening() {
    if (stage_)
        stage_->removeEventListener(Event::ENTER_FRAME, ListenerKey::of(this, &LibraryPreloader::loadNext));
}

} // namespace display
