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
// end. `TW_RECORD_OBJECT_ONLY(T)` takes the array form away: T then reads only from an object (the
// records of outside services that only ever send objects).
//
// Readers are strict: a key given twice fails the record, a value of the wrong type fails it, whole
// numbers must be JSON integers in range, null is taken only by optional members, keys the record does
// not declare are skipped (their values still have to be well-formed JSON). Failures are texts such as
// "invalid type: null, expected a boolean at line 3 column 22", worded and placed as serde_json words
// and places them, since the launcher's files and outside documents have always been judged by those
// texts. Writers emit every key in declaration order, null for a value that is not set (a record marked
// `TW_RECORD_OMIT_NONE(T)` leaves such keys out instead).
//
// Reading is one pass over the text: each codec takes its value straight from the Reader.
#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <memory>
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

// A read failure before it is turned into text. `pos` is an offset into the text; a failure that a
// value's own rules find (a missing or duplicate field, a length, an untagged enum) starts without
// one and is placed by the value around it, where the reader stands when that value gives up.
struct Failure {
  std::string reason;
  std::size_t pos = no_pos;
};
using Status = std::optional<Failure>;

// A number as the text writes it: a whole number that fits 64 bits, or a floating point one.
struct Number {
  enum class Kind : std::uint8_t { Unsigned, Signed, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
};

// ---- the older codec form -----------------------------------------------------------------------

// One value as a hand-made codec of the form `read(const Document&, const Node&, T&)` sees it: its
// kind, a scalar's value or a string's text, and its place. Such a codec reads further through
// read_into(doc, node, ...), which goes back to the value's place in the text.
struct Node {
  enum class Kind : std::uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };
  Kind kind = Kind::Null;
  bool complete = true;  // always: a malformed value fails before its codec sees it
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_value = 0;
  double number = 0;
  std::string text;           // a string's value
  std::size_t pos = no_pos;   // just past a scalar; at a container's opening bracket
  std::size_t end = no_pos;   // a container's closing bracket
  std::size_t start = 0;      // where the value begins
  int remaining_depth = 128;  // nesting levels still allowed there
};

struct Document {
  std::string_view text;
  bool from_text = false;  // false: the text of an already parsed value, failures carry no place
  Node root;
  bool has_root = false;
  std::string syntax_error;  // empty when the text is well formed
  std::size_t syntax_pos = 0;
};

// The one pass over a JSON text. Codecs pull what they expect straight from the text: no tree is
// built. White space is space, tab, line feed and carriage return; arrays and objects may nest 127
// levels deep where they are read (values skipped under undeclared keys have no limit).
class Reader {
 public:
  // `value` is the text of an already parsed value: its strings are taken as they are, its floats
  // exactly, and a record read from an array with elements left over fails by its length.
  enum class Source : std::uint8_t { text, value };

  explicit Reader(std::string_view text, Source source = Source::text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), source_(source) {}

  std::string_view text() const { return {begin_, static_cast<std::size_t>(end_ - begin_)}; }
  Source source() const { return source_; }
  std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }

  // Skips white space; the byte ahead, or -1 at the end of the text.
  int peek_ws() {
    while (p_ != end_) {
      const char c = *p_;
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
      ++p_;
    }
    return -1;
  }
  void eat() { ++p_; }

  // A failure where the reader stands, or just past the byte ahead of it.
  Failure error(std::string_view reason) const { return Failure{std::string(reason), offset()}; }
  Failure peek_error(std::string_view reason) const {
    return Failure{std::string(reason), std::min(offset() + 1, static_cast<std::size_t>(end_ - begin_))};
  }
  Failure place(Failure f) const {
    if (f.pos == no_pos) f.pos = offset();
    return f;
  }
  Failure eof_value() const { return peek_error("EOF while parsing a value"); }

  // Scalars; each starts at the byte that peek_ws() returned.
  Status literal(const char* rest);           // after its first letter: "ull", "rue", "alse"
  Status number(Number& out);                 // at '-' or a digit
  Status string(std::string_view& out);       // at the opening quote; valid until the next string
  // The value ahead is not of the expected kind: reads a scalar to tell it, and places the failure.
  Failure invalid_type(std::string_view expected);
  Failure invalid_value(const Number& n, std::string_view expected) const;

  // Containers: enter() at the opening bracket; then next_element()/next_key() before every
  // element (`has` false at the closing bracket, which end_*() takes), colon() between key and value.
  Status enter() {
    if (remaining_depth_ <= 1) return peek_error("recursion limit exceeded");
    --remaining_depth_;
    eat();
    return {};
  }
  void leave() { ++remaining_depth_; }
  Status next_element(bool& first, bool& has);
  Status next_key(bool& first, bool& has, std::string_view& key);
  Status colon();
  Status end_seq();
  Status end_map();

  // Skips one value whatever its depth, checking that it is well formed.
  Status skip();
  // Only white space may follow the value read.
  Status finish();

  // A hand-made codec of the older form sees one value as a Node (see read_value below).
  Status head(Node& out);
  const Document& document();
  void seek(std::size_t offset, int remaining_depth) {
    p_ = begin_ + offset;
    remaining_depth_ = remaining_depth;
  }
  int remaining_depth() const { return remaining_depth_; }

 private:
  Status number_tail(bool positive, std::uint64_t significand, Number& out);
  Status long_integer(bool positive, std::uint64_t significand, Number& out);
  Status decimal(bool positive, std::uint64_t significand, int exponent, Number& out);
  Status decimal_overflow(bool positive, std::uint64_t significand, int exponent, Number& out);
  Status exponent(bool positive, std::uint64_t significand, int starting, Number& out);
  Status from_parts(bool positive, std::uint64_t significand, int exponent, Number& out);
  Status escape();
  Status unicode_escape();
  Status hex4(std::uint16_t& out);
  Status skip_number();
  Status skip_string();
  Status skip_escape();

  const char* begin_;
  const char* p_;
  const char* end_;
  Source source_;
  int remaining_depth_ = 128;
  std::string scratch_;
  std::string frames_;
  std::unique_ptr<Document> document_;
};

// Reads any JSON value; `out` may be null to check and drop it (with the depth limit, as a value
// held for a later read is).
Status read_any(Reader& r, nlohmann::json* out);

// "invalid type: {found}, expected {wanted}" and "invalid value: ..." for a value seen as a Node.
std::string describe_found(const Node& n);
Failure invalid_type(const Node& n, std::string_view wanted);
Failure invalid_value(const Node& n, std::string_view wanted);

// Checks a whole text and describes its top value (tests and older codecs).
Document parse_document(std::string_view text);

// "reason at line L column C" for text input, the plain reason otherwise.
std::string failure_text(const Document& doc, const Failure& f);
std::string failure_text(std::string_view text, const Failure& f);

// The syntax failure of a document that did not parse.
Failure syntax_failure(const Document& doc);

// "floating point `1e23`" and the like, as failures tell a found value.
std::string float_text(double d);
std::string debug_quoted(std::string_view s);

// The exact JSON text of a parsed value, strings byte for byte.
std::string value_text(const nlohmann::json& value);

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
void write_float(Writer& w, float f);


// ---- codecs -------------------------------------------------------------------------------------

// Specialise Codec<T> for types that need a hand-made JSON form; the generic ones below cover
// booleans, integers, floating point, texts, optionals, lists, maps, raw JSON and described records.
// A codec's `read(Reader&, T&)` takes one value from the reader into `out`, which holds a value-
// initialised T or the member's default (a codec that keeps nothing of it resets it first).
template <class T, class = void>
struct Codec;

template <class T>
concept reads_from_text = requires(Reader& r, T& v) {
  { Codec<T>::read(r, v) } -> std::same_as<Status>;
};

// Reads one value of type T. A codec of the older form gets the value as a Node; a failure it
// places just past the value is its own verdict on the whole value and is placed like the
// reader's own verdicts (by the value around it).
template <class T>
Status read_value(Reader& r, T& out) {
  if constexpr (reads_from_text<T>) {
    return Codec<T>::read(r, out);
  } else {
    Node node;
    if (auto f = r.head(node)) return f;
    Status s = Codec<T>::read(r.document(), node, out);
    if (s && s->pos != no_pos && s->pos >= r.offset()) s->pos = no_pos;
    return s;
  }
}

// For codecs of the older form: reads the value at `n` of `doc` again, as a T.
template <class T>
Status read_into(const Document& doc, const Node& n, T& out) {
  Reader r(doc.text, doc.from_text ? Reader::Source::text : Reader::Source::value);
  r.seek(n.start, n.remaining_depth);
  T value{};
  if (auto f = read_value(r, value)) return r.place(std::move(*f));
  out = std::move(value);
  return {};
}

template <class T>
void write_value(Writer& w, const T& v) {
  Codec<T>::write(w, v);
}

template <>
struct Codec<bool> {
  static Status read(Reader& r, bool& out) {
    const int c = r.peek_ws();
    if (c == 't' || c == 'f') {
      r.eat();
      out = c == 't';
      return r.literal(out ? "rue" : "alse");
    }
    if (c < 0) return r.eof_value();
    return r.invalid_type("a boolean");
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
  static Status read(Reader& r, T& out) {
    const int c = r.peek_ws();
    if (c == '-' || (c >= '0' && c <= '9')) {
      Number n;
      if (auto f = r.number(n)) return f;
      if (n.kind == Number::Kind::Unsigned) {
        if (n.u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return r.invalid_value(n, expected);
        out = static_cast<T>(n.u);
        return {};
      }
      if (n.kind == Number::Kind::Signed) {
        if constexpr (std::is_unsigned_v<T>) {
          return r.invalid_value(n, expected);  // only negative numbers are signed
        } else {
          if (n.i < static_cast<std::int64_t>(std::numeric_limits<T>::min())) return r.invalid_value(n, expected);
          out = static_cast<T>(n.i);
          return {};
        }
      }
      return r.place(Failure{"invalid type: floating point `" + float_text(n.f) + "`, expected " +
                             std::string(expected)});
    }
    if (c < 0) return r.eof_value();
    return r.invalid_type(expected);
  }
  static void write(Writer& w, T v) { w.raw(std::to_string(v)); }
};

template <>
struct Codec<double> {
  static Status read(Reader& r, double& out) {
    const int c = r.peek_ws();
    if (c == '-' || (c >= '0' && c <= '9')) {
      Number n;
      if (auto f = r.number(n)) return f;
      out = n.kind == Number::Kind::Float    ? n.f
            : n.kind == Number::Kind::Signed ? static_cast<double>(n.i)
                                             : static_cast<double>(n.u);
      return {};
    }
    if (c < 0) return r.eof_value();
    return r.invalid_type("f64");
  }
  static void write(Writer& w, double v) { write_double(w, v); }
};

// 32-bit floats are written in their own shortest form (12.5, 33.333332), not as a widened double.
template <>
struct Codec<float> {
  static Status read(Reader& r, float& out) {
    double d = 0;
    Status s = Codec<double>::read(r, d);
    out = static_cast<float>(d);
    return s;
  }
  static void write(Writer& w, float v) { write_float(w, v); }
};

template <>
struct Codec<std::string> {
  static Status read(Reader& r, std::string& out) {
    const int c = r.peek_ws();
    if (c == '"') {
      std::string_view s;
      if (auto f = r.string(s)) return f;
      out.assign(s);
      return {};
    }
    if (c < 0) return r.eof_value();
    return r.invalid_type("a string");
  }
  static void write(Writer& w, const std::string& v) { w.string(v); }
};

template <>
struct Codec<nlohmann::json> {
  static Status read(Reader& r, nlohmann::json& out) { return read_any(r, &out); }
  static void write(Writer& w, const nlohmann::json& v) { write_json_value(w, v); }
};

template <class T>
struct Codec<std::optional<T>> {
  static Status read(Reader& r, std::optional<T>& out) {
    if (r.peek_ws() == 'n') {
      r.eat();
      out.reset();
      return r.literal("ull");
    }
    if (!out) out.emplace();
    return read_value(r, *out);
  }
  static void write(Writer& w, const std::optional<T>& v) {
    if (v) write_value(w, *v);
    else w.raw("null");
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static Status read(Reader& r, std::vector<T>& out) {
    out.clear();
    const int c = r.peek_ws();
    if (c != '[') {
      if (c < 0) return r.eof_value();
      return r.invalid_type("a sequence");
    }
    if (auto f = r.enter()) return f;
    Status s;
    bool first = true;
    for (;;) {
      bool has = false;
      if ((s = r.next_element(first, has)) || !has) break;
      if ((s = read_value(r, out.emplace_back()))) break;
    }
    r.leave();
    Status closed = r.end_seq();
    if (!s) s = std::move(closed);
    if (s) return r.place(std::move(*s));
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
  static Status read(Reader& r, std::map<std::string, T>& out) {
    out.clear();
    const int c = r.peek_ws();
    if (c != '{') {
      if (c < 0) return r.eof_value();
      return r.invalid_type("a map");
    }
    if (auto f = r.enter()) return f;
    Status s;
    bool first = true;
    for (;;) {
      bool has = false;
      std::string_view key_text;
      if ((s = r.next_key(first, has, key_text)) || !has) break;
      std::string key(key_text);
      if ((s = r.colon())) break;
      T value{};
      if ((s = read_value(r, value))) break;
      out.insert_or_assign(std::move(key), std::move(value));
    }
    r.leave();
    Status closed = r.end_map();
    if (!s) s = std::move(closed);
    if (s) return r.place(std::move(*s));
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

// Records read from the array form too unless they say otherwise (TW_RECORD_OBJECT_ONLY below).
template <class T>
constexpr bool tw_object_only(const T*) noexcept {
  return false;
}
// Fallback for records whose none-valued optional keys are written as null.
template <class T>
constexpr bool tw_omits_none(const T*) noexcept {
  return false;
}
template <class T>
constexpr bool omits_none() noexcept {
  return tw_omits_none(static_cast<const T*>(nullptr));
}

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
using record_members = boost::describe::describe_members<T, boost::describe::mod_public>;

// The parts of a record's reading that do not depend on its members.
Failure duplicate_field(std::string_view key);
Failure missing_field(std::string_view key);
Failure too_short(std::size_t given, std::string_view struct_name, std::size_t count);
Status extra_elements(Reader& r, bool& first, std::size_t count);

template <class T>
struct Codec<T, std::enable_if_t<boost::describe::has_describe_members<T>::value>> {
  using Members = record_members<T>;
  static constexpr std::size_t count = boost::mp11::mp_size<Members>::value;

  static const std::string& struct_name() {
    static const std::string name = std::string("struct ") + std::string(tw_record_name(static_cast<const T*>(nullptr)));
    return name;
  }

  static constexpr std::array<std::string_view, count> names() {
    std::array<std::string_view, count> out{};
    std::size_t i = 0;
    boost::mp11::mp_for_each<Members>([&](auto d) { out[i++] = d.name; });
    return out;
  }

  static constexpr bool is_required(std::string_view name) {
    for (std::string_view r : tw_required_fields(static_cast<const T*>(nullptr)))
      if (r == name) return true;
    return false;
  }

  // Required in the array form (every key named as required) and in the object form (those of
  // them that are not optional).
  static constexpr std::array<bool, count> required_in_array() {
    std::array<bool, count> out{};
    std::size_t i = 0;
    boost::mp11::mp_for_each<Members>([&](auto d) { out[i++] = is_required(d.name); });
    return out;
  }
  static constexpr std::array<bool, count> required_in_object() {
    std::array<bool, count> out{};
    std::size_t i = 0;
    boost::mp11::mp_for_each<Members>([&](auto d) {
      using M = std::remove_cvref_t<decltype(std::declval<T&>().*d.pointer)>;
      out[i] = is_required(d.name) && !is_optional<M>::value;
      ++i;
    });
    return out;
  }

  static int index_of(std::string_view key) {
    static constexpr auto all = names();
    for (std::size_t i = 0; i < count; ++i)
      if (all[i].size() == key.size() && all[i] == key) return static_cast<int>(i);
    return -1;
  }

  static Status read_member(Reader& r, T& rec, std::size_t index) {
    return boost::mp11::mp_with_index<count>(index, [&](auto I) -> Status {
      using D = boost::mp11::mp_at_c<Members, I>;
      return read_value(r, rec.*D::pointer);
    });
  }

  static constexpr bool object_only = tw_object_only(static_cast<const T*>(nullptr));

  static Status read(Reader& r, T& out) {
    const int c = r.peek_ws();
    Status s;
    if (c == '{') {
      if (auto f = r.enter()) return f;
      s = read_object(r, out);
      r.leave();
      Status closed = r.end_map();
      if (!s) s = std::move(closed);
    } else if (c == '[' && !object_only) {
      if (auto f = r.enter()) return f;
      s = read_array(r, out);
      r.leave();
      Status closed = r.end_seq();
      if (!s) s = std::move(closed);
    } else {
      if (c < 0) return r.eof_value();
      return r.invalid_type(struct_name());
    }
    if (s) return r.place(std::move(*s));
    return {};
  }

  static Status read_object(Reader& r, T& out) {
    out = T{};
    std::array<bool, count> seen{};
    bool first = true;
    for (;;) {
      bool has = false;
      std::string_view key;
      if (auto f = r.next_key(first, has, key)) return f;
      if (!has) break;
      const int index = index_of(key);
      if (index < 0) {
        if (auto f = r.colon()) return f;
        if (auto f = r.skip()) return f;
        continue;
      }
      if (seen[static_cast<std::size_t>(index)]) return duplicate_field(key);
      seen[static_cast<std::size_t>(index)] = true;
      if (auto f = r.colon()) return f;
      if (auto f = read_member(r, out, static_cast<std::size_t>(index))) return f;
    }
    static constexpr auto required = required_in_object();
    static constexpr auto all = names();
    for (std::size_t i = 0; i < count; ++i)
      if (required[i] && !seen[i]) return missing_field(all[i]);
    return {};
  }

  static Status read_array(Reader& r, T& out) {
    out = T{};
    static constexpr auto required = required_in_array();
    bool first = true;
    for (std::size_t i = 0; i < count; ++i) {
      bool has = false;
      if (auto f = r.next_element(first, has)) return f;
      if (!has) {
        // The rest keep their defaults, unless one of them is required.
        for (std::size_t j = i; j < count; ++j)
          if (required[j]) return too_short(i, struct_name(), count);
        return {};
      }
      if (auto f = read_member(r, out, i)) return f;
    }
    if (r.source() == Reader::Source::value) return extra_elements(r, first, count);
    return {};
  }

  static void write(Writer& w, const T& v) {
    if constexpr (count == 0) {
      w.raw("{}");
    } else {
      w.begin('{');
      bool first = true;
      boost::mp11::mp_for_each<Members>([&](auto d) {
        using M = std::remove_cvref_t<decltype(v.*d.pointer)>;
        if constexpr (is_optional<M>::value && omits_none<T>()) {
          if (!(v.*d.pointer)) return;
        }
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
  Reader r(text);
  T value{};
  Status s = read_value(r, value);
  if (!s) s = r.finish();
  if (s) return std::unexpected(failure_text(text, r.place(std::move(*s))));
  return value;
}

// Reads from an already parsed value (command arguments); texts carry no position.
template <class T>
std::expected<T, std::string> from_value(const nlohmann::json& value) {
  const std::string text = value_text(value);
  Reader r(text, Reader::Source::value);
  T result{};
  if (auto f = read_value(r, result)) return std::unexpected(std::move(f->reason));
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

// Record T reads only from a JSON object, never from the array form (see the top of this file).
#define TW_RECORD_OBJECT_ONLY(T)                                              \
  [[maybe_unused]] inline constexpr bool tw_object_only(const T*) noexcept { \
    return true;                                                              \
  }
// Record T leaves out its optional keys that hold no value instead of writing them as null.
#define TW_RECORD_OMIT_NONE(T) \
  [[maybe_unused]] inline constexpr bool tw_omits_none(const T*) noexcept { return true; }

// Names the keys of record T that have no default (see the top of this file).
#define TW_RECORD_REQUIRED(T, ...)                                                 \
  [[maybe_unused]] inline constexpr auto tw_required_fields(const T*) noexcept { \
    return std::to_array<std::string_view>({__VA_ARGS__});                         \
  }
