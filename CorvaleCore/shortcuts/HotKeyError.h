#pragma once

#include <tl/expected.hpp>

#include <cstdint>
#include <string>

namespace corvale {

/// Why a hot key was not registered. A plain value, usable from any thread.
struct HotKeyError {
    enum class Kind {
        invalid,         // the hot key fails validation; `message` says why
        eventHandler,    // presses cannot be received; `status` from the global-shortcut facility
        registration,    // the facility refused the grab; `status` says why
        unregistration,  // the replaced registration could not be released; `status` says why
        conflict,        // another registration of this manager has the combination
        systemConflict,  // the desktop keeps the combination for itself
        desktopRefused,  // the desktop's portal did not bind the shortcut (the user declined, or it failed)
    };

    Kind kind = Kind::invalid;
    std::string message;
    std::int32_t status = 0;

    [[nodiscard]] static HotKeyError invalid(std::string message) { return {Kind::invalid, std::move(message), 0}; }
    [[nodiscard]] static HotKeyError eventHandler(std::int32_t status) { return {Kind::eventHandler, {}, status}; }
    [[nodiscard]] static HotKeyError registration(std::int32_t status) { return {Kind::registration, {}, status}; }
    [[nodiscard]] static HotKeyError unregistration(std::int32_t status) { return {Kind::unregistration, {}, status}; }
    [[nodiscard]] static HotKeyError conflict() { return {Kind::conflict, {}, 0}; }
    [[nodiscard]] static HotKeyError systemConflict() { return {Kind::systemConflict, {}, 0}; }
    [[nodiscard]] static HotKeyError desktopRefused() { return {Kind::desktopRefused, {}, 0}; }

    /// The localised description: the message itself for `invalid`; "alreadyInUse" for a
    /// registration refused because another client holds the combination; otherwise the text of the
    /// kind, naming the status where there is one.
    [[nodiscard]] std::string description() const;

    bool operator==(const HotKeyError&) const = default;
};

/// The outcome of registering a hot key.
template <typename T>
using HotKeyResult = tl::expected<T, HotKeyError>;

}  // namespace corvale
