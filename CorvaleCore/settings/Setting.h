#pragma once

#include "CorvaleCore/runtime/Observable.h"

#include <functional>
#include <utility>

namespace corvale {

/// One setting of the settings store: an observable property (subscribing delivers the current value,
/// then every assigned value; each assignment is announced by the store's will-change announcer
/// first) whose every assignment is also written to the preferences. Main thread.
template <typename T>
class Setting {
public:
    using Observer = typename Observable<T>::Observer;
    /// Writes the stored form of a value to the preferences.
    using Writer = std::function<void(const T& value)>;

    Setting(T initialValue, const WillChangeAnnouncer* owner, Writer writer)
        : property_(std::move(initialValue), owner), writer_(std::move(writer)) {}
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

    [[nodiscard]] const T& value() const { return property_.value(); }

    [[nodiscard]] Subscription subscribe(Observer observer) { return property_.subscribe(std::move(observer)); }

    /// Writes the value's stored form, then assigns it and tells the observers. Written first, so
    /// that an observer assigning again has the last word in the preferences too.
    void set(T newValue) {
        writer_(newValue);
        property_.set(std::move(newValue));
    }

private:
    Observable<T> property_;
    Writer writer_;
};

}  // namespace corvale
