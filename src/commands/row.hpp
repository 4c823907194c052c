#pragma once
// A command is one table row: its name, its kind, its argument keys and the function it calls.
//
//     inline constexpr CommandDef commands[] = {
//         row<"get_settings", Kind::sync, &settings::get_settings>(),
//         row<"set_profile_java_settings", Kind::sync, &settings::set_profile_java_settings, "id", "settings">(),
//         row<"open_game_folder", Kind::async, &settings::open_game_folder, "profileId?">(),
//     };
//
// The function's parameters are read in order. A parameter whose type has an `Inject` specialisation
// is supplied from the command environment (the folders, the environment itself, the call); every
// other parameter takes the next key and is decoded by the one record reader, with the refusal texts
// of args.hpp. A key ending in "?" is optional, and its parameter must be a std::optional; text
// parameters may be std::string_view (decoded as text). The answer is written from the return type:
// a value, std::expected<T, std::string>, void or std::expected<void, std::string> (both answer null),
// or, for an asynchronous row, an awaitable of any of these.
//
// A synchronous row decodes and runs on the calling (main) thread; an asynchronous row starts a task
// at once and decodes its arguments inside that task, so a bad argument still starts a task that
// then refuses the call. An asynchronous row whose function answers an awaitable runs on the task
// pool; one with a plain function runs on the blocking pool, unless it is written `task_row` because
// its body never waits (executors.hpp).
//
// A synchronous row whose function answers `std::expected<Staged<T>, std::string>` (core/staged.hpp)
// runs its function on the main thread in its turn like any synchronous row, then the staged work
// off it on the blocking pool, and answers once the finishing step has run back on the main thread:
// the next synchronous command need not wait for a long file move.
//
// More injected values: specialise `Inject<T>` with `static T& get(Env&, const Call&)` (or a const
// reference) before the row's table is instantiated.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "commands/args.hpp"
#include "commands/dispatcher.hpp"
#include "commands/executors.hpp"
#include "commands/ts_types.hpp"
#include "core/folders.hpp"
#include "core/json.hpp"
#include "core/staged.hpp"

namespace tarnwick::commands {

// ---- keys ----------------------------------------------------------------------------------------

template <std::size_t N>
struct Key {
  char text[N]{};
  constexpr Key(const char (&s)[N]) { std::copy_n(s, N, text); }
  constexpr std::string_view spelled() const { return {text, N - 1}; }
  constexpr bool optional() const { return N >= 2 && text[N - 2] == '?'; }
  constexpr std::string_view name() const { return optional() ? spelled().substr(0, N - 2) : spelled(); }
};

template <std::size_t N>
struct Name {
  char text[N]{};
  constexpr Name(const char (&s)[N]) { std::copy_n(s, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// ---- injected values -----------------------------------------------------------------------------

template <class T>
struct Inject;

template <>
struct Inject<Folders> {
  static const Folders& get(Env& env, const Call&) { return env.folders; }
};
template <>
struct Inject<Env> {
  static Env& get(Env& env, const Call&) { return env; }
};
template <>
struct Inject<Call> {
  static const Call& get(Env&, const Call& call) { return call; }
};

template <class P>
concept injected_param = requires(Env& env, const Call& call) { Inject<std::remove_cvref_t<P>>::get(env, call); };

// ---- decoding ------------------------------------------------------------------------------------

namespace row_detail {

template <class T>
struct decoded_of {
  using type = T;
};
template <>
struct decoded_of<std::string_view> {
  using type = std::string;
};
template <>
struct decoded_of<std::optional<std::string_view>> {
  using type = std::optional<std::string>;
};

// What a parameter is decoded as: its own type without references, texts for text views.
template <class P>
using decoded_t = typename decoded_of<std::remove_cvref_t<P>>::type;

// Storage of one parameter while the call is read: nothing for an injected one.
template <class P>
using storage_t = std::conditional_t<injected_param<P>, std::monostate, decoded_t<P>>;

template <class F>
struct fn_traits;
template <class R, class... A>
struct fn_traits<R (*)(A...)> {
  using result = R;
  using params = std::tuple<A...>;
};
template <class R, class... A>
struct fn_traits<R (*)(A...) noexcept> : fn_traits<R (*)(A...)> {};

template <class T>
struct is_awaitable : std::false_type {};
template <class T, class E>
struct is_awaitable<boost::asio::awaitable<T, E>> : std::true_type {};
template <class T>
struct awaited {
  using type = T;
};
template <class T, class E>
struct awaited<boost::asio::awaitable<T, E>> {
  using type = T;
};

template <class T>
struct staged_of : std::false_type {};
template <class T>
struct staged_of<std::expected<Staged<T>, std::string>> : std::true_type {
  using answer = T;
};

template <class T>
struct is_expected : std::false_type {};
template <class T>
struct is_expected<std::expected<T, std::string>> : std::true_type {};

// The answer of a body's result.
template <class R, class Body>
Answer answer_of_call(Body&& body) {
  if constexpr (std::is_void_v<R>) {
    body();
    return std::string("null");
  } else if constexpr (is_expected<R>::value) {
    R r = body();
    if (!r) return std::unexpected(std::move(r.error()));
    if constexpr (std::is_void_v<typename R::value_type>) return std::string("null");
    else return json::to_compact(*r);
  } else {
    return json::to_compact(body());
  }
}

// A step's result, or the text of what it threw (printed, as the dispatcher prints a failed body).
template <class Step>
auto guarded(Step&& step) -> decltype(step()) {
  try {
    return step();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[Tarnwick] command step failed: %s\n", e.what());
    return std::unexpected(std::string(e.what()));
  } catch (...) {
    std::fprintf(stderr, "[Tarnwick] command step failed\n");
    return std::unexpected(std::string("unknown error"));
  }
}

template <class R>
Answer answer_of_value(R&& r) {
  return answer_of_call<std::remove_cvref_t<R>>([&]() -> decltype(auto) { return std::forward<R>(r); });
}

}  // namespace row_detail

// The row of one command: the decoded argument list and the call of the function.
template <Name CommandName, auto Fn, Key... Keys>
struct Binding {
  using Traits = row_detail::fn_traits<decltype(Fn)>;
  using Params = typename Traits::params;
  using Result = typename Traits::result;
  static constexpr std::size_t arity = std::tuple_size_v<Params>;
  static constexpr bool returns_awaitable = row_detail::is_awaitable<Result>::value;
  static constexpr bool returns_staged = row_detail::staged_of<Result>::value;

  template <std::size_t I>
  using param_t = std::tuple_element_t<I, Params>;

  static constexpr std::array<bool, arity + 1> injected_flags = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<bool, arity + 1>{injected_param<param_t<I>>..., false};
  }(std::make_index_sequence<arity>{});

  // The key index of parameter I (its place among the decoded parameters).
  static constexpr std::size_t key_index(std::size_t param) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < param; ++i)
      if (!injected_flags[i]) ++n;
    return n;
  }

  static constexpr std::array<std::string_view, sizeof...(Keys) + 1> key_names = {Keys.name()..., ""};
  static constexpr std::array<bool, sizeof...(Keys) + 1> key_optional = {Keys.optional()..., false};

  static_assert(key_index(arity) == sizeof...(Keys),
                "a command row names one key for every parameter that is not supplied by the environment");

  template <std::size_t I>
  static constexpr bool optional_param = json::is_optional<row_detail::decoded_t<param_t<I>>>::value;

  static constexpr bool marks_match = []<std::size_t... I>(std::index_sequence<I...>) {
    return ((injected_flags[I] || optional_param<I> == key_optional[key_index(I)]) && ...);
  }(std::make_index_sequence<arity>{});
  static_assert(marks_match, "a key marked \"?\" must be a std::optional parameter, and only such a key");

  template <std::size_t... I>
  static auto make_storage(std::index_sequence<I...>) -> std::tuple<row_detail::storage_t<param_t<I>>...>;
  using Values = decltype(make_storage(std::make_index_sequence<arity>{}));

  template <std::size_t I>
  static bool read_one(const Call& call, Values& values, std::string& error) {
    if constexpr (injected_flags[I]) {
      return true;
    } else {
      using D = row_detail::decoded_t<param_t<I>>;
      constexpr std::string_view key = key_names[key_index(I)];
      if constexpr (optional_param<I>) {
        auto v = read_optional_arg<typename D::value_type>(call, key);
        if (!v) return error = std::move(v.error()), false;
        std::get<I>(values) = std::move(*v);
      } else {
        auto v = read_arg<D>(call, key);
        if (!v) return error = std::move(v.error()), false;
        std::get<I>(values) = std::move(*v);
      }
      return true;
    }
  }

  template <std::size_t I>
  static decltype(auto) pass(Env& env, const Call& call, Values& values) {
    if constexpr (injected_flags[I]) {
      return Inject<std::remove_cvref_t<param_t<I>>>::get(env, call);
    } else if constexpr (std::is_same_v<std::remove_cvref_t<param_t<I>>, std::optional<std::string_view>>) {
      const auto& v = std::get<I>(values);
      return v ? std::optional<std::string_view>(*v) : std::optional<std::string_view>();
    } else {
      return std::move(std::get<I>(values));
    }
  }

  // Reads every argument in order, stopping at the first that cannot be read.
  static std::expected<Values, std::string> read_all(const Call& call) {
    Values values{};
    std::string error;
    const bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (read_one<I>(call, values, error) && ...);
    }(std::make_index_sequence<arity>{});
    if (!ok) return std::unexpected(std::move(error));
    return values;
  }

  static decltype(auto) invoke(Env& env, const Call& call, Values& values) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) -> decltype(auto) {
      return Fn(pass<I>(env, call, values)...);
    }(std::make_index_sequence<arity>{});
  }

  static Answer run_sync(Env& env, const Call& call) {
    static_assert(!returns_awaitable, "a function that answers an awaitable needs an asynchronous row");
    auto values = read_all(call);
    if (!values) return std::unexpected(std::move(values.error()));
    if constexpr (returns_staged) {
      using Value = typename row_detail::staged_of<Result>::answer;
      return row_detail::answer_of_call<std::expected<Value, std::string>>(
          [&] { return run_staged_here(invoke(env, call, *values)); });
    } else {
      return row_detail::answer_of_call<Result>([&]() -> decltype(auto) { return invoke(env, call, *values); });
    }
  }

  // A staged row: the function now, its `off_main` step on the blocking pool, its finishing step
  // back on the main thread (where `post_main` puts it), then the answer.
  static void run_staged(Env& env, Call& call) {
    if constexpr (returns_staged) {
      using Value = typename row_detail::staged_of<Result>::answer;
      using Later = Staged<Value>;
      auto values = read_all(call);
      if (!values) return call.respond.error(std::move(values.error()));
      Result first = invoke(env, call, *values);
      if (!first) return call.respond.error(std::move(first.error()));
      if (!first->off_main || env.blocking == nullptr || !env.post_main) {
        answer(call, row_detail::answer_of_call<std::expected<Value, std::string>>(
                         [&] { return run_staged_here(std::move(*first)); }));
        return;
      }
      auto owned = std::make_shared<Call>(std::move(call));
      auto later = std::make_shared<Later>(std::move(*first));
      env.blocking->run(CommandName.view(), [&env, owned, later] {
        std::expected<void, std::string> done = row_detail::guarded([&] { return later->off_main(); });
        env.post_main([owned, later, done = std::move(done)] {
          if (!done) return owned->respond.error(done.error());
          answer(*owned, row_detail::answer_of_call<std::expected<Value, std::string>>(
                             [&] { return row_detail::guarded([&] { return later->finish(); }); }));
        });
      });
    }
  }

  static boost::asio::awaitable<Answer> run_async(Env& env, const Call& call) {
    if constexpr (returns_awaitable) {
      auto values = read_all(call);
      if (!values) co_return std::unexpected(std::move(values.error()));
      using Awaited = typename row_detail::awaited<Result>::type;
      if constexpr (std::is_void_v<Awaited>) {
        co_await invoke(env, call, *values);
        co_return std::string("null");
      } else {
        co_return row_detail::answer_of_value(co_await invoke(env, call, *values));
      }
    } else {
      co_return run_sync(env, call);
    }
  }

  static void describe(ts::Registry& types, ts::Signature& out) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (
          [&] {
            if constexpr (!injected_flags[I]) {
              using D = row_detail::decoded_t<param_t<I>>;
              constexpr std::size_t k = key_index(I);
              if constexpr (optional_param<I>)
                out.args.push_back({std::string(key_names[k]), true, ts::type_of<typename D::value_type>(types)});
              else
                out.args.push_back({std::string(key_names[k]), false, ts::type_of<D>(types)});
            }
          }(),
          ...);
    }(std::make_index_sequence<arity>{});
    using Awaited = typename row_detail::awaited<Result>::type;
    if constexpr (returns_staged) {
      using Value = typename row_detail::staged_of<Result>::answer;
      if constexpr (std::is_void_v<Value>) out.result = "null";
      else out.result = ts::type_of<Value>(types);
    } else if constexpr (std::is_void_v<Awaited>) {
      out.result = "null";
    } else if constexpr (row_detail::is_expected<Awaited>::value) {
      if constexpr (std::is_void_v<typename Awaited::value_type>) out.result = "null";
      else out.result = ts::type_of<typename Awaited::value_type>(types);
    } else {
      out.result = ts::type_of<std::remove_cvref_t<Awaited>>(types);
    }
  }
};

template <Name CommandName, Kind K, auto Fn, Key... Keys>
constexpr CommandDef row() {
  using B = Binding<CommandName, Fn, Keys...>;
  static_assert(K == Kind::async || !B::returns_awaitable,
                "a function that answers an awaitable needs an asynchronous row");
  CommandDef def{CommandName.view(), K};
  if constexpr (K == Kind::sync) {
    def.sync = &B::run_sync;
    def.runs = Runs::main;
    if constexpr (B::returns_staged) {
      def.runs = Runs::staged;
      def.staged = &B::run_staged;
    }
  } else {
    static_assert(!B::returns_staged, "a staged function needs a synchronous row");
    def.async = &B::run_async;
    // A coroutine body waits without a thread; a plain one may hold its thread for as long as it
    // waits, so it gets one of the blocking pool.
    if constexpr (B::returns_awaitable) {
      def.runs = Runs::tasks;
    } else {
      def.runs = Runs::blocking;
      def.blocking = &B::run_sync;
    }
  }
  def.describe = &B::describe;
  return def;
}

// An asynchronous row whose plain body never waits (it only takes a short lock, binds a socket or
// starts a task): it runs on the task pool, where a full blocking pool cannot hold it up.
template <Name CommandName, auto Fn, Key... Keys>
constexpr CommandDef task_row() {
  using B = Binding<CommandName, Fn, Keys...>;
  CommandDef def{CommandName.view(), Kind::async};
  def.async = &B::run_async;
  def.runs = Runs::tasks;
  def.describe = &B::describe;
  return def;
}

// ---- events --------------------------------------------------------------------------------------

// An event the back end sends to every window, with its payload's type.
struct EventDef {
  std::string_view name;
  void (*describe)(ts::Registry& types, std::string& payload) = nullptr;
};

template <Name EventName, class Payload>
constexpr EventDef event() {
  return EventDef{EventName.view(), [](ts::Registry& types, std::string& payload) {
                    payload = ts::type_of<Payload>(types);
                  }};
}

}  // namespace tarnwick::commands
