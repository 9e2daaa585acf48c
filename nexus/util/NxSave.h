#pragma once
// The engine's named persistent store: a binding to one shared object of the display
// framework whose record survives between runs.

#include <functional>
#include <optional>
#include <string>

#include "nexus/util/INxDestroyable.h"
#include "platform/display/SharedObject.h"
#include "runtime/Reflect.h"
#include "runtime/StoredCallback.h"

enum class NxSaveStatus { SUCCESS, PENDING, ERROR };

// "NxSaveStatus.SUCCESS" and so on.
std::string toString(NxSaveStatus status);

class NxSave : public rt::Object, public INxDestroyable {
    RT_CLASS(NxSave)

    rt::Dynamic data; // the saved record; null while unbound
    std::optional<std::string> name;
    std::optional<std::string> path;
    Ref<display::SharedObject> _sharedObject;   // set exactly while bound
    rt::StoredCallback<void(Bool)> _onComplete; // may bind, flush or drop this save while it runs
    Bool _closeRequested = false;

    void destroy() override;
    // Binds to the shared object of name and path; false (and unbound) when the display
    // framework refuses the name (null included). Taken by value: a caller may rebind to the
    // save's own name and path, which the first step of binding clears.
    Bool bind(std::optional<std::string> name, std::optional<std::string> path = std::nullopt);
    // Writes the record; true when it reached the disk. minFileSize is ignored.
    Bool flush(Int minFileSize = 0, std::function<void(Bool)> onComplete = nullptr);
    Bool onDone(NxSaveStatus status);
    Bool checkBinding();
};
