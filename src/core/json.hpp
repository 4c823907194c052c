#pragma once
// The one mapping between records and JSON.
//
// A record is a plain struct described once:
//
//     struct JavaSettings {
//       bool use_custom_jvm_args = false;
//       std::optional<std::string> preset = "balanced";
//     };
//     TW_RECORD(JavaSettings, use_custom_jvm_args, preset)
//
// Member initialisers are the defaults of absent keys. Keys are the member names, matched exactly.
// `TW_RECORD_REQUIRED(T, "key", ...)` names the keys that have no default: such a key must be present,
// except that an optional member may be absent from an object (it reads as not set). In the array form
// (values in declaration order) every key named there must be present; the others may be left off the
// end.
//
// Readers are strict: a key given twice fails the record, a value of the wrong type fails it, whole
// numbers must be JSON integers in range, null is taken only by optional members, keys the record does
// not declare are skipped. Failures are texts such as "invalid type: null, expected a boolean at line 3
// column 22". Writers emit every key in declaration order, null for a value that is not set.
#include <array>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/describe.hpp>
#include <boost/mp11.hpp>
#include <nlohmann/json.hpp>

namespace tarnwick::json {

inline constexpr std::size_t no_pos = static_cast<std::size_t>(-1);

// A parsed JSON value that keeps what a DOM loses: the document order of keys, keys given twice, and
// the place of every value in the text (for error texts).
struct Node {
  enum class Kind : std::uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };
  Kind kind = Kind::Null;
  // False for a container that a syntax error cut short; the error then follows its last child.
  bool complete = true;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_value = 0;
  double number = 0;
  std::string text;                    // the string value, or the raw text of a number
  std::vector<Node> items;             // array items or object values, in document order
  std::vector<std::string> keys;       // object keys; one more than items when cut short after a key
  std::vector<std::size_t> key_ends;   // offset just past each key
  std::size_t pos = no_pos;            // where a type error of this value is reported
  std::size_t end = no_pos;            // offset of the closing bracket
};

// One document being read: its text (empty for an already parsed value) and its syntax error, if any.
struct Document {
  std::string_view text;
  bool from_text = false;
  Node root;
  bool has_root = false;
  std::string syntax_error;  // empty when the text is well formed
  std::size_t syntax_pos = 0;
};

// A read failure before it is turned into text.
struct Failure {
  std::string reason;
  std::size_t pos = no_pos;
};
using Status = std::optional<Failure>;

// Parses `text` into a Document. Never fails: a syntax error is recorded and surfaces only when the
// reader reaches the place where it happened, so an earlier type error is still reported first.
Document parse_document(std::string_view text);
// Wraps an already parsed value (no positions; keys cannot repeat).
Document value_document(const nlohmann::json& value);

// "reason at line L column C" for text input, the plain reason otherwise.
std::string failure_text(const Document& doc, const Failure& f);

// The syntax failure of an incomplete node.
Failure syntax_failure(const Document& doc);

// Descriptions used in "invalid type: {found}, expected {wanted}".
std::string describe_found(const Node& n);
Failure invalid_type(const Node& n, std::string_view wanted);
Failure invalid_value(const Node& n, std::string_view wanted);

nlohmann::json node_to_json(const Node& n);

// ---- writing ------------------------------------------------------------------------------------

struct Writer {
  std::string out;
  int indent = -1;  // -1 for the compact form
  int level = 0;

  void raw(std::string_view s) { out.append(s); }
  void string(std::string_view s);
  void newline();

  // Containers: begin, then next() before every element (a key() first for members), then end().
  void begin(char bracket) {
    out += bracket;
    ++level;
  }
  void next(bool& first) {
    if (!first) out += ',';
    first = false;
    newline();
  }
  void key(std::string_view k) {
    string(k);
    raw(indent < 0 ? ":" : ": ");
  }
  void end(char bracket) {
    --level;
    newline();
    out += bracket;
  }
};

void write_json_value(Writer& w, const nlohmann::json& v);
void write_double(Writer& w, double d);

// ---- codecs -------------------------------------------------------------------------------------

// Specialise Codec<T> for types that need a hand-made JSON form; the generic ones below cover
// booleans, integers, floating point, texts, optionals, lists, maps, raw JSON and described records.
template <class T, class = void>
struct Codec;

template <class T>
Status read_into(const Document& doc, const Node& n, T& out) {
  return Codec<T>::read(doc, n, out);
}

template <class T>
void write_value(Writer& w, const T& v) {
  Codec<T>::write(w, v);
}

template <>
struct Codec<bool> {
  static constexpr std::string_view expected = "a boolean";
  static Status read(const Document&, const Node& n, bool& out) {
    if (n.kind != Node::Kind::Boolean) return invalid_type(n, expected);
    out = n.boolean;
    return {};
  }
  static void write(Writer& w, bool v) { w.raw(v ? "true" : "false"); }
};

template <class T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<T, std::int8_t>) return "i8";
  else if constexpr (std::is_same_v<T, std::int16_t>) return "i16";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  else return "i64";
}

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static constexpr std::string_view expected = integer_name<T>();
  static Status read(const Document&, const Node& n, T& out) {
    if (n.kind == Node::Kind::Unsigned) {
      if (n.unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return invalid_value(n, expected);
      out = static_cast<T>(n.unsigned_value);
      return {};
    }
    if (n.kind == Node::Kind::Integer) {
      if constexpr (std::is_unsigned_v<T>) {
        if (n.integer < 0) return invalid_value(n, expected);
      } else {
        if (n.integer < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            n.integer > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
          return invalid_value(n, expected);
      }
      out = static_cast<T>(n.integer);
      return {};
    }
    return invalid_type(n, expected);
  }
  static void write(Writer& w, T v) { w.raw(std::to_string(v)); }
};

template <>
struct Codec<double> {
  static constexpr std::string_view expected = "f64";
  static Status read(const Document&, const Node& n, double& out) {
    switch (n.kind) {
      case Node::Kind::Float: out = n.number; return {};
      case Node::Kind::Integer: out = static_cast<double>(n.integer); return {};
      case Node::Kind::Unsigned: out = static_cast<double>(n.unsigned_value); return {};
      default: return invalid_type(n, expected);
    }
  }
  static void write(Writer& w, double v) { write_double(w, v); }
};

template <>
struct Codec<std::string> {
  static constexpr std::string_view expected = "a string";
  static Status read(const Document&, const Node& n, std::string& out) {
    if (n.kind != Node::Kind::String) return invalid_type(n, expected);
    out = n.text;
    return {};
  }
  static void write(Writer& w, const std::string& v) { w.string(v); }
};

template <>
struct Codec<nlohmann::json> {
  static Status read(const Document& doc, const Node& n, nlohmann::json& out) {
    if (!n.complete) return syntax_failure(doc);
    out = node_to_json(n);
    return {};
  }
  static void write(Writer& w, const nlohmann::json& v) { write_json_value(w, v); }
};

template <class T>
struct Codec<std::optional<T>> {
  static Status read(const Document& doc, const Node& n, std::optional<T>& out) {
    if (n.kind == Node::Kind::Null) {
      out.reset();
      return {};
    }
    T value{};
    if (auto f = read_into(doc, n, value)) return f;
    out = std::move(value);
    return {};
  }
  static void write(Writer& w, const std::optional<T>& v) {
    if (v) write_value(w, *v);
    else w.raw("null");
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static Status read(const Document& doc, const Node& n, std::vector<T>& out) {
    if (n.kind != Node::Kind::Array) return invalid_type(n, "a sequence");
    std::vector<T> result;
    result.reserve(n.items.size());
    for (const Node& item : n.items) {
      T value{};
      if (auto f = read_into(doc, item, value)) return f;
      result.push_back(std::move(value));
    }
    if (!n.complete) return syntax_failure(doc);
    out = std::move(result);
    return {};
  }
  static void write(Writer& w, const std::vector<T>& v) {
    if (v.empty()) {
      w.raw("[]");
      return;
    }
    w.begin('[');
    bool first = true;
    for (const T& item : v) {
      w.next(first);
      write_value(w, item);
    }
    w.end(']');
  }
};

// Maps keep the later value of a key given twice, as maps of outside documents do.
template <class T>
struct Codec<std::map<std::string, T>> {
  static Status read(const Document& doc, const Node& n, std::map<std::string, T>& out) {
    if (n.kind != Node::Kind::Object) return invalid_type(n, "a map");
    std::map<std::string, T> result;
    for (std::size_t i = 0; i < n.items.size(); ++i) {
      T value{};
      if (auto f = read_into(doc, n.items[i], value)) return f;
      result.insert_or_assign(n.keys[i], std::move(value));
    }
    if (!n.complete) return syntax_failure(doc);
    out = std::move(result);
    return {};
  }
  static void write(Writer& w, const std::map<std::string, T>& v) {
    if (v.empty()) {
      w.raw("{}");
      return;
    }
    w.begin('{');
    bool first = true;
    for (const auto& [key, value] : v) {
      w.next(first);
      w.key(key);
      write_value(w, value);
    }
    w.end('}');
  }
};

// ---- described records --------------------------------------------------------------------------

// Fallbacks found when a record declares no required keys; the macros below add exact overloads.
template <class T>
constexpr std::array<std::string_view, 0> tw_required_fields(const T*) noexcept {
  return {};
}

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
using record_members = boost::describe::describe_members<T, boost::describe::mod_public>;

template <class T>
struct Codec<T, std::enable_if_t<boost::describe::has_describe_members<T>::value>> {
  using Members = record_members<T>;
  static constexpr std::size_t count = boost::mp11::mp_size<Members>::value;

  static std::string struct_name() { return std::string("struct ") + std::string(tw_record_name(static_cast<const T*>(nullptr))); }

  static constexpr bool is_required(std::string_view name) {
    for (std::string_view r : tw_required_fields(static_cast<const T*>(nullptr)))
      if (r == name) return true;
    return false;
  }

  static int index_of(std::string_view key) {
    int found = -1;
    int i = 0;
    boost::mp11::mp_for_each<Members>([&](auto d) {
      if (found < 0 && key == d.name) found = i;
      ++i;
    });
    return found;
  }

  static Status read_member(const Document& doc, const Node& n, T& rec, std::size_t index) {
    return boost::mp11::mp_with_index<count>(index, [&](auto I) -> Status {
      using D = boost::mp11::mp_at_c<Members, I>;
      return read_into(doc, n, rec.*D::pointer);
    });
  }

  static Status read(const Document& doc, const Node& n, T& out) {
    if (n.kind == Node::Kind::Object) return read_object(doc, n, out);
    if (n.kind == Node::Kind::Array) return read_array(doc, n, out);
    return invalid_type(n, struct_name());
  }

  static Status read_object(const Document& doc, const Node& n, T& out) {
    T rec{};
    std::array<bool, count> seen{};
    for (std::size_t i = 0; i < n.keys.size(); ++i) {
      const int index = index_of(n.keys[i]);
      if (index < 0) continue;
      if (seen[static_cast<std::size_t>(index)])
        return Failure{"duplicate field `" + n.keys[i] + "`", n.key_ends[i]};
      seen[static_cast<std::size_t>(index)] = true;
      if (i >= n.items.size()) break;  // cut short right after the key
      if (auto f = read_member(doc, n.items[i], rec, static_cast<std::size_t>(index))) return f;
    }
    if (!n.complete) return syntax_failure(doc);
    Status missing;
    std::size_t i = 0;
    boost::mp11::mp_for_each<Members>([&](auto d) {
      using M = std::remove_cvref_t<decltype(rec.*d.pointer)>;
      if (!missing && !seen[i] && !is_optional<M>::value && is_required(d.name))
        missing = Failure{std::string("missing field `") + d.name + "`", n.end};
      ++i;
    });
    if (missing) return missing;
    out = std::move(rec);
    return {};
  }

  static Status read_array(const Document& doc, const Node& n, T& out) {
    T rec{};
    const std::size_t given = n.items.size();
    for (std::size_t i = 0; i < given && i < count; ++i)
      if (auto f = read_member(doc, n.items[i], rec, i)) return f;
    if (given > count) {
      if (doc.from_text) return Failure{"trailing characters", n.items[count].pos};
      return Failure{"invalid length " + std::to_string(given) + ", expected fewer elements in array", no_pos};
    }
    if (!n.complete) return syntax_failure(doc);
    Status missing;
    std::size_t i = 0;
    boost::mp11::mp_for_each<Members>([&](auto d) {
      if (!missing && i >= given && is_required(d.name)) {
        missing = Failure{"invalid length " + std::to_string(given) + ", expected " + struct_name() + " with " +
                              std::to_string(count) + (count == 1 ? " element" : " elements"),
                          n.end};
      }
      ++i;
    });
    if (missing) return missing;
    out = std::move(rec);
    return {};
  }

  static void write(Writer& w, const T& v) {
    if constexpr (count == 0) {
      w.raw("{}");
    } else {
      w.begin('{');
      bool first = true;
      boost::mp11::mp_for_each<Members>([&](auto d) {
        w.next(first);
        w.key(d.name);
        write_value(w, v.*d.pointer);
      });
      w.end('}');
    }
  }
};

// ---- entry points -------------------------------------------------------------------------------

// Reads a record (or any supported type) from a whole JSON text; only white space may follow it.
template <class T>
std::expected<T, std::string> from_text(std::string_view text) {
  Document doc = parse_document(text);
  if (!doc.has_root) return std::unexpected(failure_text(doc, syntax_failure(doc)));
  T value{};
  if (auto f = read_into(doc, doc.root, value)) return std::unexpected(failure_text(doc, *f));
  if (!doc.syntax_error.empty()) return std::unexpected(failure_text(doc, syntax_failure(doc)));
  return value;
}

// Reads from an already parsed value (command arguments); texts carry no position.
template <class T>
std::expected<T, std::string> from_value(const nlohmann::json& value) {
  Document doc = value_document(value);
  T result{};
  if (auto f = read_into(doc, doc.root, result)) return std::unexpected(failure_text(doc, *f));
  return result;
}

// The file form: two spaces of indent per level, ": " after keys, no final line break.
template <class T>
std::string to_pretty(const T& value) {
  Writer w;
  w.indent = 2;
  write_value(w, value);
  return std::move(w.out);
}

// The form of command results and event payloads: no white space at all.
template <class T>
std::string to_compact(const T& value) {
  Writer w;
  write_value(w, value);
  return std::move(w.out);
}

}  // namespace tarnwick::json

// Describes a record for the mapping above; use at namespace scope, right after the struct.
#define TW_RECORD(T, ...)                                                                  \
  BOOST_DESCRIBE_STRUCT(T, (), (__VA_ARGS__))                                              \
  [[maybe_unused]] inline constexpr std::string_view tw_record_name(const T*) noexcept { \
    return #T;                                                                             \
  }

// Names the keys of record T that have no default (see the top of this file).
#define TW_RECORD_REQUIRED(T, ...)                                                 \
  [[maybe_unused]] inline constexpr auto tw_required_fields(const T*) noexcept { \
    return std::to_array<std::string_view>({__VA_ARGS__});                         \
  }
