#pragma once
// A result that arrives later: completed with a value or failed with a message, once. A
// handler added before that runs when it happens, one added after runs at once. A handler
// that throws ends only itself: its error is traced and the other handlers still run.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/Error.h"
#include "runtime/Object.h"

namespace display {

template <class T> class Future : public rt::Object {
public:
    using Complete = std::function<void(const T&)>;
    using Fail = std::function<void(const std::string&)>;

    static Ref<Future> completed(T value) {
        auto future = make<Future>();
        future->complete(std::move(value));
        return future;
    }

    bool isComplete() const { return value_.has_value(); }
    bool isError() const { return error_.has_value(); }
    const std::optional<T>& value() const { return value_; }
    const std::optional<std::string>& error() const { return error_; }

    Future& onComplete(Complete handler) {
        if (!handler) return *this;
        if (value_)
            run([&] { handler(*value_); });
        else if (!error_)
            onComplete_.push_back(std::move(handler));
        return *this;
    }
    Future& onError(Fail handler) {
        if (!handler) return *this;
        if (error_)
            run([&] { handler(*error_); });
        else if (!value_)
            onError_.push_back(std::move(handler));
        return *this;
    }

    // The first settlement counts; later ones are ignored.
    void complete(T value) {
        if (value_ || error_) return;
        value_ = std::move(value);
        auto handlers = std::move(onComplete_);
        onComplete_.clear();
        onError_.clear();
        for (auto& handler : handlers)
            run([&] { handler(*value_); });
    }
    void fail(std::string message) {
        if (value_ || error_) return;
        error_ = std::move(message);
        auto handlers = std::move(onError_);
        onComplete_.clear();
        onError_.clear();
        for (auto& handler : handlers)
            run([&] { handler(*error_); });
    }

private:
    template <class Call> static void run(Call call) {
        try {
            call();
        } catch (const rt::Error& e) {
            TRACE("a future's handler failed: ", e.message());
        }
    }

    std::optional<T> value_;
    std::optional<std::string> error_;
    std::vector<Complete> onComplete_;
    std::vector<Fail> onError_;
};

} // namespace display
