#pragma once
// Loads the asset libraries before the application starts: libraries that are present
// already (handed over as objects) and libraries named by their manifest path in
// Assets::libraryPaths. One library per frame event of the stage, so that a loading screen
// shows the progress; onProgress(loaded, total) counts libraries, onComplete runs once after
// the last. A library whose manifest cannot be read is skipped with one alert naming the
// file and the error; the others load.

#include <string>
#include <vector>

#include "platform/app/Listeners.h"
#include "platform/display/Assets.h"
#include "runtime/Numbers.h"

namespace display {

class Stage;

class LibraryPreloader : public rt::Object {
public:
    app::Listeners<Int, Int> onProgress;
    app::Listeners<> onComplete;

    void construct(Stage* stage);

    void addLibrary(const Ref<AssetLibrary>& library);
    void addLibraryName(const std::string& name);
    // Starts loading at the next frame event.
    void load();
    // One library; the frame listener calls it.
    void loadNext();

    Int loaded() const { return static_cast<Int>(next_); }
    Int total() const { return static_cast<Int>(items_.size()); }
    bool complete() const { return complete_; }

private:
    struct Item {
        Ref<AssetLibrary> library; // set for a library handed over as an object
        std::string name;
    };
    void stopListening();

    Stage* stage_ = nullptr;
    std::vector<Item> items_;
    size_t next_ = 0;
    bool loading_ = false, complete_ = false;
};

} // namespace display
