#include "bridge/frames.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/json.hpp"
#include "core/text.hpp"

namespace tarnwick::bridge {

namespace {

using Json = nlohmann::json;

// Arrays and objects may nest this deep in a frame (the frame's own object counts as one level).
constexpr int kMaxDepth = 128;

// A strict JSON reader (RFC 8259) that builds the call's values straight from the frame's bytes.
// Each string is measured before it is decoded and gets its buffer once, so a large text costs its
// own size a single time: no growing token buffer, no copy from a token into the tree. The text it
// reads has already been checked to be UTF-8.
class Reader {
 public:
  explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // True when a string held a surrogate escape that is not half of a pair. Such a string is no
  // text, but the frame around it is still read to its end, so that its id can be answered.
  bool met_lone_surrogate() const { return lone_surrogate_; }
  std::size_t offset(std::string_view text) const { return static_cast<std::size_t>(p_ - text.data()); }

  // True when nothing but white space is left.
  bool at_end() {
    skip_ws();
    return p_ == end_;
  }

  // The frame's own object: `member(key)` reads each member's value itself, with value().
  template <class Member>
  bool frame_object(Member&& member) {
    skip_ws();
    if (p_ == end_ || *p_ != '{') return false;
    return members(member);
  }

  bool value(Json& out, int depth) {
    skip_ws();
    if (p_ == end_) return false;
    switch (*p_) {
      case '{': return object(out, depth + 1);
      case '[': return array(out, depth + 1);
      case '"': {
        std::string s;
        if (!string(s)) return false;
        out = std::move(s);
        return true;
      }
      case 't': return literal("true", out, Json(true));
      case 'f': return literal("false", out, Json(false));
      case 'n': return literal("null", out, Json(nullptr));
      default: return number(out);
    }
  }

 private:
  void skip_ws() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  bool literal(std::string_view word, Json& out, Json v) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    out = std::move(v);
    return true;
  }

  template <class Member>
  bool members(Member&& member) {
    ++p_;  // '{'
    skip_ws();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    for (;;) {
      skip_ws();
      if (p_ == end_ || *p_ != '"') return false;
      std::string key;
      if (!string(key)) return false;
      skip_ws();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      if (!member(std::move(key))) return false;
      skip_ws();
      if (p_ == end_) return false;
      if (*p_ == '}') {
        ++p_;
        return true;
      }
      if (*p_ != ',') return false;
      ++p_;
    }
  }

  // A key given twice keeps its later value.
  bool object(Json& out, int depth) {
    if (depth > kMaxDepth) return false;
    out = Json::object();
    auto& obj = out.get_ref<Json::object_t&>();
    return members([&](std::string key) {
      Json v;
      if (!value(v, depth)) return false;
      obj.insert_or_assign(std::move(key), std::move(v));
      return true;
    });
  }

  bool array(Json& out, int depth) {
    if (depth > kMaxDepth) return false;
    out = Json::array();
    auto& items = out.get_ref<Json::array_t&>();
    ++p_;  // '['
    skip_ws();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      Json v;
      if (!value(v, depth)) return false;
      items.push_back(std::move(v));
      skip_ws();
      if (p_ == end_) return false;
      if (*p_ == ']') {
        ++p_;
        return true;
      }
      if (*p_ != ',') return false;
      ++p_;
    }
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  void digits() {
    while (p_ != end_ && is_digit(*p_)) ++p_;
  }

  // Whole numbers become integers (unsigned when not negative) while they fit in 64 bits, and
  // floating point beyond that; a number too large for a double is refused.
  bool number(Json& out) {
    const char* start = p_;
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_ || !is_digit(*p_)) return false;
    if (*p_ == '0') {
      ++p_;
    } else {
      digits();
    }
    bool integral = true;
    if (p_ != end_ && *p_ == '.') {
      integral = false;
      ++p_;
      if (p_ == end_ || !is_digit(*p_)) return false;
      digits();
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      integral = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !is_digit(*p_)) return false;
      digits();
    }
    // "-0" is the floating point zero below zero, as the JSON reader takes it: never the integer 0,
    // so a field that asks for a whole number refuses it.
    if (integral && !(negative && p_ - start == 2 && start[1] == '0')) {
      if (negative) {
        std::int64_t v = 0;
        auto [ptr, ec] = std::from_chars(start, p_, v);
        if (ec == std::errc{} && ptr == p_) {
          out = v;
          return true;
        }
      } else {
        std::uint64_t v = 0;
        auto [ptr, ec] = std::from_chars(start, p_, v);
        if (ec == std::errc{} && ptr == p_) {
          out = v;
          return true;
        }
      }
    }
    double d = 0;
    auto [ptr, ec] = std::from_chars(start, p_, d);
    if (ec != std::errc{} || ptr != p_) return false;
    out = d;
    return true;
  }

  static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Four hex digits after "\u".
  bool hex4(const char* q, const char* stop, std::uint32_t& cp) {
    if (stop - q < 4) return false;
    cp = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hex_value(q[i]);
      if (h < 0) return false;
      cp = cp << 4 | static_cast<std::uint32_t>(h);
    }
    return true;
  }

  static void put_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool string(std::string& out) {
    ++p_;  // the opening quote
    // First find the closing quote (refusing raw control characters on the way), which bounds the
    // decoded size: escapes only ever shrink.
    const char* close = p_;
    bool escaped = false;
    while (close != end_ && *close != '"') {
      if (static_cast<unsigned char>(*close) < 0x20) return false;
      if (*close == '\\') {
        if (end_ - close < 2) return false;
        escaped = true;
        close += 2;
      } else {
        ++close;
      }
    }
    if (close == end_) return false;
    if (!escaped) {
      out.assign(p_, close);
      p_ = close + 1;
      return true;
    }
    out.reserve(static_cast<std::size_t>(close - p_));
    while (p_ != close) {
      const void* found = std::memchr(p_, '\\', static_cast<std::size_t>(close - p_));
      const char* slash = found ? static_cast<const char*>(found) : close;
      out.append(p_, slash);
      p_ = slash;
      if (p_ == close) break;
      const char e = p_[1];
      p_ += 2;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!hex4(p_, close, cp)) return false;
          p_ += 4;
          if (cp >= 0xD800 && cp <= 0xDFFF) {
            std::uint32_t low = 0;
            const bool paired = cp <= 0xDBFF && close - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u' &&
                                hex4(p_ + 2, close, low) && low >= 0xDC00 && low <= 0xDFFF;
            if (!paired) {
              // Kept readable as U+FFFD; the frame is refused once it has been read.
              lone_surrogate_ = true;
              put_utf8(out, 0xFFFD);
              break;
            }
            p_ += 6;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          put_utf8(out, cp);
          break;
        }
        default: return false;
      }
    }
    p_ = close + 1;
    return true;
  }

  const char* p_;
  const char* end_;
  bool lone_surrogate_ = false;
};

FrameError no_id(std::string reason) { return FrameError{{}, std::move(reason)}; }

// Appends compact JSON text, with any bytes that are not UTF-8 replaced.
void append_json_text(std::string& out, std::string_view text) {
  if (text.empty()) {
    out += "null";
  } else if (text::is_valid_utf8(text)) {
    out += text;
  } else {
    // Such bytes can only stand inside strings (JSON's own syntax is ASCII), so replacing them
    // keeps the text well formed.
    out += text::decode_utf8_lossy(text);
  }
}

void append_json_string(std::string& out, std::string_view s) {
  tarnwick::json::Writer w;
  w.out = std::move(out);
  w.string(s);
  out = std::move(w.out);
}

}  // namespace

std::expected<CallFrame, FrameError> read_call_frame(std::string_view data, bool binary) {
  std::string_view head = data;
  std::string_view raw;
  if (binary) {
    const std::size_t nl = data.find('\n');
    if (nl == std::string_view::npos) return std::unexpected(no_id("a binary frame without its header line"));
    head = data.substr(0, nl);
    raw = data.substr(nl + 1);
  }
  if (!text::is_valid_utf8(head)) return std::unexpected(no_id("not UTF-8"));

  CallFrame frame;
  Json id;
  Json cmd;
  bool args_given = false;
  std::string_view args_text;
  Reader reader(head);
  const bool parsed = reader.frame_object([&](std::string key) {
    if (key == "id") return reader.value(id, 1);
    if (key == "cmd") return reader.value(cmd, 1);
    if (key == "args" && !binary) {
      args_given = true;
      reader.at_end();  // past the white space before the value
      const std::size_t from = reader.offset(head);
      const bool ok = reader.value(frame.call.args, 1);
      args_text = head.substr(from, reader.offset(head) - from);
      return ok;
    }
    Json ignored;
    return reader.value(ignored, 1);
  });
  if (!parsed || !reader.at_end()) return std::unexpected(no_id("not a JSON object"));
  if (!id.is_number_integer()) return std::unexpected(no_id("no integer id"));
  frame.id_json = id.is_number_unsigned() ? std::to_string(id.get<std::uint64_t>())
                                          : std::to_string(id.get<std::int64_t>());
  if (reader.met_lone_surrogate()) {
    // Answered with the JSON reader's own refusal of the text that holds it: the arguments when
    // they hold it, else the whole frame.
    auto read = tarnwick::json::from_text<Json>(args_text);
    if (read || !args_given) read = tarnwick::json::from_text<Json>(head);
    return std::unexpected(FrameError{frame.id_json, read ? "lone surrogate in a string" : read.error()});
  }
  if (!cmd.is_string()) return std::unexpected(FrameError{frame.id_json, "`cmd` is missing or not a string"});
  if (args_given && !frame.call.args.is_object()) {
    return std::unexpected(FrameError{frame.id_json, "`args` is not an object"});
  }
  frame.call.cmd = std::move(cmd.get_ref<std::string&>());
  if (binary) {
    frame.call.bytes_payload = true;
    frame.call.bytes.assign(raw);
    frame.call.args = Json();
  }
  return frame;
}

std::string invalid_frame_text(const FrameError& error) { return "invalid call frame: " + error.reason; }

std::string answer_frame(std::string_view id_json, bool ok, std::string_view text) {
  std::string out;
  out.reserve(text.size() + id_json.size() + 16);
  out += "{\"id\":";
  out += id_json;
  if (ok) {
    out += ",\"ok\":";
    append_json_text(out, text);
  } else {
    out += ",\"err\":";
    append_json_string(out, text);
  }
  out += '}';
  return out;
}

std::string event_frame(std::string_view event, std::string_view payload_json) {
  std::string out;
  out.reserve(payload_json.size() + event.size() + 24);
  out += "{\"event\":";
  append_json_string(out, event);
  out += ",\"payload\":";
  append_json_text(out, payload_json);
  out += '}';
  return out;
}

}  // namespace tarnwick::bridge
