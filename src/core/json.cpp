#include "core/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "core/text.hpp"

namespace tarnwick::json {
namespace {

// Arrays and objects may nest this deep; one level more is refused.
constexpr std::size_t max_depth = 127;

// An input iterator over the text that publishes how many bytes the parser has taken, so the SAX
// handler knows where each event happened.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* p, const char** cursor) : p_(p), cursor_(cursor) {}

  reference operator*() const { return *p_; }
  CountingIterator& operator++() {
    ++p_;
    if (cursor_) *cursor_ = p_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++*this;
    return old;
  }
  friend bool operator==(const CountingIterator& a, const CountingIterator& b) { return a.p_ == b.p_; }

 private:
  const char* p_ = nullptr;
  const char** cursor_ = nullptr;
};

bool is_number_char(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

class TreeBuilder {
 public:
  using json = nlohmann::json;

  TreeBuilder(Document& doc, const char** cursor) : doc_(doc), cursor_(cursor) {}

  bool null() { return value(Node{.kind = Node::Kind::Null, .pos = offset()}); }
  bool boolean(bool v) { return value(Node{.kind = Node::Kind::Boolean, .boolean = v, .pos = offset()}); }
  bool number_integer(json::number_integer_t v) {
    return value(Node{.kind = Node::Kind::Integer, .integer = v, .pos = number_end()});
  }
  bool number_unsigned(json::number_unsigned_t v) {
    return value(Node{.kind = Node::Kind::Unsigned, .unsigned_value = v, .pos = number_end()});
  }
  bool number_float(json::number_float_t v, const json::string_t& raw) {
    return value(Node{.kind = Node::Kind::Float, .number = v, .text = raw, .pos = number_end()});
  }
  bool string(json::string_t& v) {
    return value(Node{.kind = Node::Kind::String, .text = std::move(v), .pos = offset()});
  }
  bool binary(json::binary_t&) { return fail("expected value", offset()); }

  bool start_object(std::size_t) { return open(Node::Kind::Object); }
  bool start_array(std::size_t) { return open(Node::Kind::Array); }
  bool key(json::string_t& k) {
    Node& top = stack_.back();
    top.keys.push_back(std::move(k));
    top.key_ends.push_back(offset());
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t, const std::string& last_token, const nlohmann::detail::exception& ex) {
    std::size_t pos = offset();
    return fail(translate(last_token, ex.what(), pos), pos);
  }

  // Attaches whatever is still open, so the reader sees the document up to the failure.
  void finish() {
    while (!stack_.empty()) {
      Node n = std::move(stack_.back());
      stack_.pop_back();
      n.complete = false;
      attach(std::move(n));
    }
  }

 private:
  std::size_t offset() const { return static_cast<std::size_t>(*cursor_ - doc_.text.data()); }

  // The lexer reads one character past a number before it reports it.
  std::size_t number_end() const {
    std::size_t pos = offset();
    if (pos > 0 && pos <= doc_.text.size() && !is_number_char(doc_.text[pos - 1])) --pos;
    return pos;
  }

  bool open(Node::Kind kind) {
    if (stack_.size() >= max_depth) return fail("recursion limit exceeded", offset());
    Node n;
    n.kind = kind;
    n.pos = offset() - 1;  // at the opening bracket
    stack_.push_back(std::move(n));
    return true;
  }

  bool close() {
    Node n = std::move(stack_.back());
    stack_.pop_back();
    n.end = offset() - 1;
    return value(std::move(n));
  }

  bool value(Node n) {
    attach(std::move(n));
    return true;
  }

  void attach(Node n) {
    if (stack_.empty()) {
      doc_.root = std::move(n);
      doc_.has_root = true;
    } else {
      stack_.back().items.push_back(std::move(n));
    }
  }

  bool fail(std::string reason, std::size_t pos) {
    doc_.syntax_error = std::move(reason);
    doc_.syntax_pos = pos;
    return false;
  }

  // The last character before `pos` that is not white space.
  char previous_significant(std::size_t pos) const {
    while (pos > 0) {
      char c = doc_.text[--pos];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c;
    }
    return '\0';
  }

  std::string translate(const std::string& last_token, std::string_view message, std::size_t& pos) {
    if (stack_.empty() && doc_.has_root) return "trailing characters";
    if (message.find("unexpected end of input") != std::string_view::npos) {
      const char before = previous_significant(pos);
      if (stack_.empty() || before == ':' || (stack_.back().kind == Node::Kind::Array && before == ','))
        return "EOF while parsing a value";
      return stack_.back().kind == Node::Kind::Object ? "EOF while parsing an object" : "EOF while parsing a list";
    }
    if (message.find("missing closing quote") != std::string_view::npos) return "EOF while parsing a string";
    if (message.find("control character") != std::string_view::npos)
      return "control character (\\u0000-\\u001F) found while parsing a string";
    if (message.find("ill-formed UTF-8") != std::string_view::npos ||
        message.find("surrogate") != std::string_view::npos || message.find("'\\u'") != std::string_view::npos)
      return "invalid unicode code point";
    if (message.find("backslash") != std::string_view::npos) return "invalid escape";
    if ((last_token == "]" || last_token == "}") && previous_significant(pos - 1) == ',') return "trailing comma";
    if (message.find("object key") != std::string_view::npos) return "key must be a string";
    if (message.find("object separator") != std::string_view::npos) return "expected `:`";
    if (message.find("expected ',' or '}'") != std::string_view::npos) return "expected `,` or `}`";
    if (message.find("expected ',' or ']'") != std::string_view::npos) return "expected `,` or `]`";
    if (message.find("number") != std::string_view::npos) return "invalid number";
    return "expected value";
  }

  Document& doc_;
  const char** cursor_;
  std::vector<Node> stack_;
};

Node node_from_json(const nlohmann::json& v) {
  Node n;
  switch (v.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded: n.kind = Node::Kind::Null; break;
    case nlohmann::json::value_t::boolean:
      n.kind = Node::Kind::Boolean;
      n.boolean = v.get<bool>();
      break;
    case nlohmann::json::value_t::number_integer:
      n.kind = Node::Kind::Integer;
      n.integer = v.get<std::int64_t>();
      break;
    case nlohmann::json::value_t::number_unsigned:
      n.kind = Node::Kind::Unsigned;
      n.unsigned_value = v.get<std::uint64_t>();
      break;
    case nlohmann::json::value_t::number_float:
      n.kind = Node::Kind::Float;
      n.number = v.get<double>();
      break;
    case nlohmann::json::value_t::string:
      n.kind = Node::Kind::String;
      n.text = v.get_ref<const std::string&>();
      break;
    case nlohmann::json::value_t::binary: n.kind = Node::Kind::Array; break;
    case nlohmann::json::value_t::array:
      n.kind = Node::Kind::Array;
      n.items.reserve(v.size());
      for (const auto& item : v) n.items.push_back(node_from_json(item));
      break;
    case nlohmann::json::value_t::object:
      n.kind = Node::Kind::Object;
      n.items.reserve(v.size());
      for (const auto& [key, item] : v.items()) {
        n.keys.push_back(key);
        n.key_ends.push_back(no_pos);
        n.items.push_back(node_from_json(item));
      }
      break;
  }
  return n;
}

// Rust-like shortest form with a decimal point, as in "floating point `1000.0`".
std::string float_text(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, end);
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

std::string quote_for_message(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        }
        else out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

}  // namespace

Document parse_document(std::string_view text) {
  Document doc;
  doc.text = text;
  doc.from_text = true;
  // A byte-order mark is not white space in JSON.
  if (text.starts_with("\xEF\xBB\xBF")) {
    doc.syntax_error = "expected value";
    doc.syntax_pos = 1;
    return doc;
  }
  const char* cursor = text.data();
  TreeBuilder builder(doc, &cursor);
  CountingIterator first(text.data(), &cursor);
  CountingIterator last(text.data() + text.size(), nullptr);
  nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, true, false);
  builder.finish();
  return doc;
}

Document value_document(const nlohmann::json& value) {
  Document doc;
  doc.root = node_from_json(value);
  doc.has_root = true;
  return doc;
}

std::string failure_text(const Document& doc, const Failure& f) {
  if (!doc.from_text || f.pos == no_pos) return f.reason;
  const std::size_t pos = std::min(f.pos, doc.text.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < pos; ++i) {
    if (doc.text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return f.reason + " at line " + std::to_string(line) + " column " + std::to_string(pos - line_start);
}

Failure syntax_failure(const Document& doc) {
  if (doc.syntax_error.empty()) return Failure{"EOF while parsing a value", doc.text.size()};
  return Failure{doc.syntax_error, doc.syntax_pos};
}

std::string describe_found(const Node& n) {
  switch (n.kind) {
    case Node::Kind::Null: return "null";
    case Node::Kind::Boolean: return n.boolean ? "boolean `true`" : "boolean `false`";
    case Node::Kind::Integer: return "integer `" + std::to_string(n.integer) + "`";
    case Node::Kind::Unsigned: return "integer `" + std::to_string(n.unsigned_value) + "`";
    case Node::Kind::Float: return "floating point `" + float_text(n.number) + "`";
    case Node::Kind::String: return "string " + quote_for_message(n.text);
    case Node::Kind::Array: return "sequence";
    case Node::Kind::Object: return "map";
  }
  return "value";
}

Failure invalid_type(const Node& n, std::string_view wanted) {
  return Failure{"invalid type: " + describe_found(n) + ", expected " + std::string(wanted), n.pos};
}

Failure invalid_value(const Node& n, std::string_view wanted) {
  return Failure{"invalid value: " + describe_found(n) + ", expected " + std::string(wanted), n.pos};
}

nlohmann::json node_to_json(const Node& n) {
  switch (n.kind) {
    case Node::Kind::Null: return nullptr;
    case Node::Kind::Boolean: return n.boolean;
    case Node::Kind::Integer: return n.integer;
    case Node::Kind::Unsigned: return n.unsigned_value;
    case Node::Kind::Float: return n.number;
    case Node::Kind::String: return n.text;
    case Node::Kind::Array: {
      nlohmann::json a = nlohmann::json::array();
      for (const Node& item : n.items) a.push_back(node_to_json(item));
      return a;
    }
    case Node::Kind::Object: {
      nlohmann::json o = nlohmann::json::object();
      for (std::size_t i = 0; i < n.items.size(); ++i) o[n.keys[i]] = node_to_json(n.items[i]);
      return o;
    }
  }
  return nullptr;
}

void Writer::newline() {
  if (indent < 0) return;
  out += '\n';
  out.append(static_cast<std::size_t>(indent * level), ' ');
}

namespace {

// Only the quote, the backslash and characters below code 32 are escaped; the rest is copied as is.
void append_escaped(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
  }
  out.append(s.substr(run));
  out += '"';
}

}  // namespace

// The output is always UTF-8: bytes that are not (a bad lead byte, a cut-off sequence, an overlong
// form, a surrogate, a value beyond U+10FFFF) are written as U+FFFD, one for each maximal ill-formed
// subpart, as a browser decodes them. Valid text passes unchanged.
void Writer::string(std::string_view s) {
  if (text::is_valid_utf8(s)) {
    append_escaped(out, s);
  } else {
    append_escaped(out, text::decode_utf8_lossy(s));
  }
}

void write_double(Writer& w, double d) {
  if (!std::isfinite(d)) {
    w.raw("null");
    return;
  }
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string_view s(buf, static_cast<std::size_t>(end - buf));
  w.raw(s);
  if (s.find_first_of(".eE") == std::string_view::npos) w.raw(".0");
}

void write_json_value(Writer& w, const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
    case nlohmann::json::value_t::binary: w.raw("null"); return;
    case nlohmann::json::value_t::boolean: w.raw(v.get<bool>() ? "true" : "false"); return;
    case nlohmann::json::value_t::number_integer: w.raw(std::to_string(v.get<std::int64_t>())); return;
    case nlohmann::json::value_t::number_unsigned: w.raw(std::to_string(v.get<std::uint64_t>())); return;
    case nlohmann::json::value_t::number_float: write_double(w, v.get<double>()); return;
    case nlohmann::json::value_t::string: w.string(v.get_ref<const std::string&>()); return;
    case nlohmann::json::value_t::array: {
      if (v.empty()) {
        w.raw("[]");
        return;
      }
      w.begin('[');
      bool first = true;
      for (const auto& item : v) {
        w.next(first);
        write_json_value(w, item);
      }
      w.end(']');
      return;
    }
    case nlohmann::json::value_t::object: {
      if (v.empty()) {
        w.raw("{}");
        return;
      }
      w.begin('{');
      bool first = true;
      for (const auto& [key, item] : v.items()) {
        w.next(first);
        w.key(key);
        write_json_value(w, item);
      }
      w.end('}');
      return;
    }
  }
}

}  // namespace tarnwick::json
