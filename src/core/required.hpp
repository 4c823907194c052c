#pragma once
// A member of a service set that has no sound "nothing": it has no default, so a set built without
// it does not compile. It is the value itself (a function object, a text) in every other way.
//
//   struct LaunchServices {
//     Required<std::function<void()>> start;  // LaunchServices{} is an error; {.start = f} is not
//     MainWindow window;                      // none is a real state (no desktop shell)
//   };
#include <concepts>
#include <type_traits>
#include <utility>

namespace tarnwick {

template <class T>
struct Required : T {
  Required() = delete;
  template <class U>
    requires(!std::same_as<std::remove_cvref_t<U>, Required> && std::constructible_from<T, U &&>)
  Required(U&& value) : T(std::forward<U>(value)) {}
};

}  // namespace tarnwick
