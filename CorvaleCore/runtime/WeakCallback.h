#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace corvale {

/// A callable for handing to another object: it holds `owner` weakly and, while the owner lives,
/// calls `function(owner, arguments...)`; once the owner is gone it does nothing. This is how
/// services pass callbacks to each other without keeping each other alive.
template <typename Owner, typename Function>
[[nodiscard]] auto weakCallback(std::weak_ptr<Owner> owner, Function function) {
    return [owner = std::move(owner), function = std::move(function)](auto&&... arguments) mutable {
        if (auto strongOwner = owner.lock()) {
            std::invoke(function, *strongOwner, std::forward<decltype(arguments)>(arguments)...);
        }
    };
}

template <typename Owner, typename Function>
[[nodiscard]] auto weakCallback(const std::shared_ptr<Owner>& owner, Function function) {
    return weakCallback(std::weak_ptr<Owner>(owner), std::move(function));
}

}  // namespace corvale
