/*
 * Ties a save to a shared object and reports the result of writing it. A successful bind must come
 * before flush, which stores the callback, writes the record and passes the status to onDone. That
 * step runs the callback before flush returns and then carries out a requested close.
 */
#include "nexus/util/NxSave.h"

#include "platform/display/Error.h"

std::string toString(NxSaveStatus status) {
    switch (status) {
    case NxSaveStatus::SUCCESS:
        return "NxSaveStatus.SUCCESS";
    case NxSaveStatus::PENDING:
        return "NxSaveStatus.PENDING";
    case NxSaveStatus::ERROR:
        return "NxSaveStatus.ERROR";
    }
    // Reached only by a value outside the enum, which reads as an error.
    return "NxSaveStatus.ERROR";
}

void NxSave::destroy() {
    _sharedObject = nullptr;
    name = std::nullopt;
    path = std::nullopt;
    data = nullptr;
    _onComplete = nullptr;
    _closeRequested = false;
}

Bool NxSave::bind(std::optional<std::string> name_, std::optional<std::string> path_) {
    destroy();
    name = std::move(name_);
    path = std::move(path_);
    try {
        _sharedObject = display::SharedObject::getLocal(name, path);
    } catch (const display::Error&) {
        // Clears the name and path set above, so a refused bind leaves nothing behind.
        destroy();
        return false;
    }
    data = _sharedObject->data;
    return true;
}

Bool NxSave::flush(Int minFileSize, std::function<void(Bool)> onComplete) {
    // An unbound save returns here without calling onComplete.
    if (!checkBinding()) return false;
    _onComplete = std::move(onComplete);
    NxSaveStatus status;
    try {
        status = _sharedObject->flush(minFileSize) == display::SharedObject::FLUSHED ? NxSaveStatus::SUCCESS
                                                                                     : NxSaveStatus::PENDING;
    } catch (const rt::Error&) { // a value the save cannot hold, as well as a display error
        status = NxSaveStatus::ERROR;
    }
    return onDone(status);
}

// PENDING counts as not successful: the callback gets false, just as for ERROR.
Bool NxSave::onDone(NxSaveStatus status) {
    // The callback may drop the caller's last reference to this save.
    const Ref<rt::Object> keepAlive = weak_from_this().lock();
    _onComplete(status == NxSaveStatus::SUCCESS);
    // A requested close waits until the callback has run, since destroy clears the binding and the
    // callback itself.
    if (_closeRequested) destroy();
    return status == NxSaveStatus::SUCCESS;
}

Bool NxSave::checkBinding() {
    return _sharedObject != nullptr;
}

RT_REFLECT(NxSave, "nexus.util.NxSave", rt::Object) {
    r.field("data", &NxSave::data);
    r.field("name", &NxSave::name);
    r.field("path", &NxSave::path);
    r.field("_sharedObject", &NxSave::_sharedObject);
    r.field("_closeRequested", &NxSave::_closeRequested);
    r.method("destroy", &NxSave::destroy);
    r.method("bind", &NxSave::bind, rt::defaults(std::nullopt));
    // Arguments may be left out: the size defaults to 0, and a second argument that is not a
    // function gives an empty callback. The lambda holds its own copy of the function value,
    // independent of the argument list.
    r.methodWith("flush", [](NxSave& s, const rt::Args& a) {
        std::function<void(Bool)> callback;
        if (a.size() > 1 && a[1].isFunction()) {
            rt::Dynamic fn = a[1];
            callback = [fn](Bool ok) { fn.call({ok}); };
        }
        return s.flush(a.empty() ? 0 : a[0].toInt(), callback);
    });
    r.method("checkBinding", &NxSave::checkBinding);
    r.factory();
}
