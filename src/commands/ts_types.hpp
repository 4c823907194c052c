#pragma once
// The TypeScript form of the types that commands and events carry, written from the same record
// declarations as the JSON mapping (core/json.hpp), so the front end's types cannot drift from the
// back end's. Only the type generator (tools/gen_ts_types) calls these at run time.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <boost/describe.hpp>
#include <boost/mp11.hpp>
#include <nlohmann/json.hpp>

#include "core/json.hpp"

namespace tarnwick::commands::ts {

// The records met so far, by name, each with its interface body; a name given to two different
// bodies is recorded as a conflict (two records of one name in different services).
struct Registry {
  std::map<std::string, std::string, std::less<>> records;
  std::vector<std::string> conflicts;
  std::vector<std::string> in_progress;  // records being written, so a record may hold itself
};

struct Arg {
  std::string key;
  bool optional = false;
  std::string type;
};

struct Signature {
  std::vector<Arg> args;
  std::string result;
};

// Specialise for a type with a hand-made JSON form: `static std::string name(Registry&)`.
template <class T, class = void>
struct TsType;

template <class T>
std::string type_of(Registry& r) {
  return TsType<T>::name(r);
}

template <>
struct TsType<bool> {
  static std::string name(Registry&) { return "boolean"; }
};

template <class T>
struct TsType<T, std::enable_if_t<(std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_floating_point_v<T>>> {
  static std::string name(Registry&) { return "number"; }
};

template <>
struct TsType<std::string> {
  static std::string name(Registry&) { return "string"; }
};

template <>
struct TsType<nlohmann::json> {
  static std::string name(Registry&) { return "unknown"; }
};

template <class T>
struct TsType<std::optional<T>> {
  static std::string name(Registry& r) { return type_of<T>(r) + " | null"; }
};

// Parenthesised when the item type is a union.
inline std::string item_type(std::string t) {
  if (t.find(" | ") != std::string::npos) return "(" + t + ")";
  return t;
}

template <class T>
struct TsType<std::vector<T>> {
  static std::string name(Registry& r) { return item_type(type_of<T>(r)) + "[]"; }
};

template <class T>
struct TsType<std::map<std::string, T>> {
  static std::string name(Registry& r) { return "Record<string, " + type_of<T>(r) + ">"; }
};

template <class T>
struct TsType<T, std::enable_if_t<boost::describe::has_describe_members<T>::value>> {
  static std::string name(Registry& r) {
    const std::string record(tw_record_name(static_cast<const T*>(nullptr)));
    if (std::find(r.in_progress.begin(), r.in_progress.end(), record) != r.in_progress.end()) return record;
    r.in_progress.push_back(record);
    std::string body;
    boost::mp11::mp_for_each<json::record_members<T>>([&](auto d) {
      using M = std::remove_cvref_t<decltype(std::declval<T&>().*d.pointer)>;
      body += "  ";
      body += d.name;
      if constexpr (json::is_optional<M>::value && json::omits_none<T>()) {
        // Left out when it holds nothing, never null.
        body += "?: ";
        body += type_of<typename M::value_type>(r);
      } else {
        body += ": ";
        body += type_of<M>(r);
      }
      body += ";\n";
    });
    r.in_progress.pop_back();
    auto [it, inserted] = r.records.try_emplace(record, body);
    if (!inserted && it->second != body) r.conflicts.push_back(record);
    return record;
  }
};

}  // namespace tarnwick::commands::ts
