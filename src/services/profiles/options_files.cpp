/*
 * Reads and edits the text files that hold a profile's resource-pack order and shader choice:
 * options.txt, config/iris.properties and optionsshaders.txt. An edit reads the whole file,
 * changes the lines of one key and writes the whole text back, so unrelated lines survive. For
 * packs, the list is read, passed through functions that touch no file, and written again. For
 * shaders, the Iris file is asked first when reading, and both shader files are written when
 * setting. A missing file counts as having no entries, while one that cannot be read is an error
 * and is not overwritten.
 */
#include "services/profiles/options_files.hpp"

#include <system_error>

#include <nlohmann/json.hpp>

#include "core/fs.hpp"
#include "core/text.hpp"
#include "services/profiles/file_replace.hpp"

namespace tarnwick::profiles {
namespace fsys = std::filesystem;

namespace {

// The colon belongs to the key, so a longer key with the same beginning does not match.
constexpr std::string_view resource_packs_key = "resourcePacks:";
// Used only when iris.properties does not exist yet; an existing file keeps its own first lines.
constexpr std::string_view iris_header =
    "# This file stores configuration options for Iris, such as the currently active shaderpack\n";

// Follows links, so a link to a file counts as a file. An error counts as "no file".
bool is_file(const fsys::path& p) {
  std::error_code ec;
  return fsys::is_regular_file(p, ec);
}

fsys::path iris_properties(const fsys::path& profile_dir) { return profile_dir / "config" / "iris.properties"; }
fsys::path options_shaders(const fsys::path& profile_dir) { return profile_dir / "optionsshaders.txt"; }

std::expected<void, std::string> create_parent(const fsys::path& path) {
  const fsys::path parent = path.parent_path();
  // A bare file name has no parent, and there is nothing to create.
  if (parent.empty()) return {};
  std::error_code ec;
  fsys::create_directories(parent, ec);
  if (ec) return std::unexpected(text::fill("Не удалось создать папку {}: {}", fs::display(parent), ec.message()));
  return {};
}

// Ends each line with "\n", the last one too. As split_lines drops the "\r" of "\r\n", a file
// written from its lines comes out with "\n" endings.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    out += line;
    out += '\n';
  }
  return out;
}

// ---- UTF-8 and UTF-16 ----------------------------------------------------------------------------

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t utf8_length(unsigned char lead) {
  // Judged by the lead byte alone: 0xC3 gives 2, 0xE2 gives 3, while 0x80 to 0xBF and 0xF8 upwards
  // give 1.
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Decodes the character at `i` and moves past it; a malformed sequence gives its first byte.
char32_t next_char(std::string_view s, std::size_t& i) {
  // The caller has to make sure that `i` is inside `s`. `i` moves by at least one byte, so loops
  // built on this function come to an end.
  const auto lead = static_cast<unsigned char>(s[i]);
  const std::size_t len = utf8_length(lead);
  // A sequence cut off by the end of the text is taken one byte at a time, which keeps the reads
  // below inside `s`.
  if (len == 1 || i + len > s.size()) {
    ++i;
    return lead;
  }
  // The shift leaves the lead byte's own data bits, 0x0F for a length of 3. E2 82 AC thus goes
  // 0x2, 0x82, 0x20AC.
  char32_t c = lead & (0xFF >> (len + 1));
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return c;
}

// UTF-16 writes a character above U+FFFF as two units, the high half from D800 to DBFF and the low
// half from DC00 to DFFF. Neither half is a character alone.
bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The number that the (up to) four characters after "\u" give, read as hexadecimal with an optional
// leading "+"; nothing when they are no such number. `i` moves past those characters either way.
std::optional<char32_t> read_u_escape(std::string_view s, std::size_t& i) {
  // Collected by whole characters, not bytes, so `i` never stops in the middle of a multi-byte
  // one. Near the end of the text fewer than four may be left, and "41" alone still gives 0x41.
  std::string digits;
  for (int k = 0; k < 4 && i < s.size(); ++k) {
    const std::size_t start = i;
    next_char(s, i);
    digits.append(s.substr(start, i - start));
  }
  std::string_view d = digits;
  if (d.starts_with('+')) d.remove_prefix(1);
  // Nothing was left to read, or just a "+".
  if (d.empty()) return std::nullopt;
  char32_t value = 0;
  for (char ch : d) {
    int v = -1;
    if (ch >= '0' && ch <= '9') v = ch - '0';
    else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
    if (v < 0) return std::nullopt;
    // At most four digits arrive here, so the value stays within 0xFFFF.
    value = value * 16 + static_cast<char32_t>(v);
  }
  return value;
}

// The game's "false" and "off" values are compared without ASCII case.

// ---- the resourcePacks line ----------------------------------------------------------------------

// A byte that is no part of a UTF-8 character (an 8-bit code page's letter) stands for the JSON reader
// as one character of a private-use row, and goes back to its byte afterwards: such an entry keeps
// its bytes exactly.
constexpr char32_t stray_byte_row = 0xF700;

// Valid characters are copied as they are. A lone byte 0xE9 becomes U+F7E9 and is then valid
// UTF-8, which the JSON reader requires.
std::string stray_bytes_as_chars(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t start = i;
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead >= 0x80 && !text::is_valid_utf8(s.substr(start, utf8_length(lead)))) {
      append_utf8(out, stray_byte_row + lead);
      ++i;
      continue;
    }
    next_char(s, i);
    out.append(s.substr(start, i - start));
  }
  return out;
}

// Undoes stray_bytes_as_chars. Only U+F780 to U+F7FF are turned back, as only bytes from 0x80 up
// were replaced: U+F7E9 becomes the byte 0xE9 again.
std::string chars_as_stray_bytes(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t start = i;
    const char32_t c = next_char(s, i);
    if (c >= stray_byte_row + 0x80 && c <= stray_byte_row + 0xFF) out += static_cast<char>(c - stray_byte_row);
    else out.append(s.substr(start, i - start));
  }
  return out;
}

// Nothing means "not an array of strings", which callers must tell apart from an empty array. A
// single item of another kind rejects the whole list.
std::optional<std::vector<std::string>> parse_string_array(std::string_view text) {
  // The replacement is made only for text that is not valid UTF-8, so private-use characters in
  // valid text pass through unchanged.
  const bool stray = !text::is_valid_utf8(text);
  // With exceptions turned off, a syntax error comes back as a discarded value, tested on the next
  // line.
  const nlohmann::json value = nlohmann::json::parse(stray ? stray_bytes_as_chars(text) : std::string(text), nullptr, false);
  if (value.is_discarded() || !value.is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const auto& item : value) {
    if (!item.is_string()) return std::nullopt;
    out.push_back(stray ? chars_as_stray_bytes(item.get_ref<const std::string&>()) : item.get<std::string>());
  }
  return out;
}

// A JSON string as the game's writer spells it: quotes, backslashes and control characters escaped,
// every other byte (a code page's letters included) as it stands.
void append_json_string(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (const char ch : s) {
    const auto b = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (b < 0x20) {
          out += "\\u00";
          out += hex[b >> 4];
          out += hex[b & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

bool is_resource_packs_line(std::string_view line) { return text::trim(line).starts_with(resource_packs_key); }

// Builds the line in the form resourcePacks:["vanilla","file/a.zip"], without spaces. An empty
// list gives resourcePacks:[].
std::expected<std::string, std::string> resource_packs_line(const std::vector<std::string>& list) {
  std::string out(resource_packs_key);
  out += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ',';
    append_json_string(out, list[i]);
  }
  out += ']';
  return out;
}

// The text of a regular file, nothing for anything else; errors name the file as `shown`.
std::expected<std::optional<std::string>, std::string> read_text_named(const fsys::path& path, std::string_view shown) {
  // Keeps three results apart: no file gives nothing, an empty file gives an empty string, and a
  // failed read gives an error.
  if (!is_file(path)) return std::optional<std::string>();
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::unexpected(text::fill("Не удалось прочитать {}: {}", shown, bytes.error().message()));
  return std::optional<std::string>(std::move(*bytes));
}

std::expected<std::optional<std::string>, std::string> read_options(const fsys::path& options) {
  return read_text_named(options, "options.txt");
}

}  // namespace

// ---- text files ----------------------------------------------------------------------------------

std::expected<std::optional<std::string>, std::string> read_text_if_file(const fsys::path& path) {
  return read_text_named(path, fs::display(path));
}

std::expected<void, std::string> write_text_creating_dirs(const fsys::path& path, std::string_view text) {
  // The folder has to exist before the file can be written, as "config" may not when
  // iris.properties is made for the first time.
  if (auto made = create_parent(path); !made) return made;
  if (auto ec = replace_file_contents_through_links(path, text))
    return std::unexpected(text::fill("Не удалось записать {}: {}", fs::display(path), ec.message()));
  return {};
}

// The lines are views into `text`, which has to outlive them. "a\r\nb\n" gives "a" and "b": a
// closing newline adds no empty line. A "\r" at the very end, with no "\n" after it, is kept.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// ---- the resource-pack list ----------------------------------------------------------------------

std::expected<std::vector<std::string>, std::string> read_resource_pack_order(const fsys::path& options) {
  auto text = read_options(options);
  if (!text) return std::unexpected(std::move(text.error()));
  // No options.txt, no such line and no readable line all give an empty list; only a failed read
  // is an error.
  if (!*text) return std::vector<std::string>();
  for (std::string_view line : split_lines(**text)) {
    const std::string_view trimmed = text::trim(line);
    if (!trimmed.starts_with(resource_packs_key)) continue;
    const std::string_view rest = text::trim(trimmed.substr(resource_packs_key.size()));
    // A key with nothing after it is a valid empty list and ends the search.
    if (rest.empty()) return std::vector<std::string>();
    if (auto list = parse_string_array(rest)) return std::move(*list);
    // Second try for a list in single quotes, such as ['vanilla']. It comes after the strict
    // parse, so an apostrophe inside a properly quoted name is not touched. When both fail, the
    // search goes on to later lines.
    std::string quoted(rest);
    for (char& c : quoted)
      if (c == '\'') c = '"';
    if (auto list = parse_string_array(quoted)) return std::move(*list);
  }
  return std::vector<std::string>();
}

std::expected<void, std::string> write_resource_pack_order(const fsys::path& options,
                                                           const std::vector<std::string>& list) {
  auto text = read_options(options);
  // Stopping here matters: going on without the old text would replace the file with the pack line
  // alone and lose the other options.
  if (!text) return std::unexpected(std::move(text.error()));
  std::vector<std::string> lines;
  if (*text)
    for (std::string_view line : split_lines(**text)) lines.emplace_back(line);

  auto new_line = resource_packs_line(list);
  if (!new_line) return std::unexpected(std::move(new_line.error()));
  bool replaced = false;
  // Replaces the first such line and leaves the others. The reader takes the first line it can
  // parse, which is now this one.
  for (auto& line : lines) {
    if (is_resource_packs_line(line)) {
      line = std::move(*new_line);
      replaced = true;
      break;
    }
  }
  if (!replaced) lines.push_back(std::move(*new_line));

  if (auto made = create_parent(options); !made) return made;
  if (auto ec = replace_file_contents_through_links(options, join_lines(lines)))
    return std::unexpected(text::fill("Не удалось записать options.txt: {}", ec.message()));
  return {};
}

std::expected<void, std::string> save_resource_pack_order(const fsys::path& profile_dir,
                                                          const std::vector<std::string>& list) {
  return write_resource_pack_order(profile_dir / "options.txt", list);
}

// "file/a.zip" and a bare "a.zip" both give "a.zip". The built-in packs and entries with another
// prefix, such as "x/y", give nothing, and the functions below take that as "not a file of the
// resourcepacks folder".
std::optional<std::string> resource_pack_entry_file(std::string_view entry) {
  const std::string_view e = text::trim(entry);
  if (e.empty() || e == "vanilla" || e == "high_contrast" || e == "programmer_art" || e == "black_and_white")
    return std::nullopt;
  if (e.starts_with("file/")) {
    const std::string_view rest = e.substr(5);
    if (rest.empty()) return std::nullopt;
    return std::string(rest);
  }
  if (e.find('/') != std::string_view::npos) return std::nullopt;
  return std::string(e);
}

bool is_resource_pack_listed(const std::vector<std::string>& list, std::string_view file_name, bool options_exists) {
  // With no options.txt, or with an empty list, each pack counts as listed.
  if (!options_exists || list.empty()) return true;
  for (const auto& entry : list)
    if (resource_pack_entry_file(entry) == file_name) return true;
  return false;
}

std::vector<std::string> add_resource_pack_entry(std::vector<std::string> list, std::string_view file_name) {
  std::string entry = "file/";
  entry += file_name;
  // An entry already there keeps its place, so adding twice changes nothing; a new one goes to the
  // end.
  for (const auto& e : list)
    if (e == entry) return list;
  list.push_back(std::move(entry));
  return list;
}

// Removes both spellings, "file/a.zip" and "a.zip". Entries that name no file compare unequal to
// any name and stay.
std::vector<std::string> remove_resource_pack_entry(const std::vector<std::string>& list, std::string_view file_name) {
  std::vector<std::string> out;
  for (const auto& entry : list)
    if (resource_pack_entry_file(entry) != file_name) out.push_back(entry);
  return out;
}

// Entries that name no file come first in their old order, then `ordered_names` backwards:
// "vanilla" with the names x and y gives "vanilla", "file/y", "file/x". File entries missing from
// `ordered_names` are dropped.
std::vector<std::string> rebuild_resource_pack_order(const std::vector<std::string>& list,
                                                     const std::vector<std::string>& ordered_names) {
  std::vector<std::string> out;
  for (const auto& entry : list)
    if (!resource_pack_entry_file(entry)) out.push_back(entry);
  for (auto it = ordered_names.rbegin(); it != ordered_names.rend(); ++it) out.push_back("file/" + *it);
  return out;
}

// ---- the shader choice ---------------------------------------------------------------------------

std::expected<ShaderChoice, std::string> read_active_shader_pack(const fsys::path& profile_dir) {
  auto iris = read_text_if_file(iris_properties(profile_dir));
  if (!iris) return std::unexpected(std::move(iris.error()));
  // An Iris file that exists decides alone, even when it names no pack; optionsshaders.txt is then
  // not read.
  if (*iris) {
    // Shaders count as on unless the file says "false". When a key is repeated, its last line
    // wins.
    ShaderChoice choice{std::nullopt, true};
    for (std::string_view line : split_lines(**iris)) {
      if (auto v = properties_value_for_key(line, "shaderPack")) choice.name = shader_value_name(unescape_properties_value(*v));
      if (auto v = properties_value_for_key(line, "enableShaders")) choice.enabled = !text::ascii_iequals(*v, "false");
    }
    return choice;
  }
  auto shaders = read_text_if_file(options_shaders(profile_dir));
  if (!shaders) return std::unexpected(std::move(shaders.error()));
  if (*shaders) {
    for (std::string_view line : split_lines(**shaders)) {
      if (auto v = properties_value_for_key(line, "shaderPack")) {
        // This file is read for the name only, so a named pack is taken as switched on, and "OFF"
        // gives no name and is off. The first shaderPack line wins.
        ShaderChoice choice{shader_value_name(*v), false};
        choice.enabled = choice.name.has_value();
        return choice;
      }
    }
  }
  return ShaderChoice{};
}

std::expected<void, std::string> set_active_shader_pack(const fsys::path& profile_dir, const ShaderChoice& choice) {
  const fsys::path iris_path = iris_properties(profile_dir);
  auto iris = read_text_if_file(iris_path);
  if (!iris) return std::unexpected(std::move(iris.error()));
  // Without a name there is nothing to switch on, whatever `enabled` says.
  const bool on = choice.enabled && choice.name.has_value();
  const std::string_view name = choice.name ? std::string_view(*choice.name) : std::string_view();
  std::string text = *iris ? std::move(**iris) : std::string(iris_header);
  // The name is written even when shaders are off, so Iris remembers the pack and
  // read_active_shader_pack still returns it.
  text = properties_set_key(text, "shaderPack", name);
  text = properties_set_key(text, "enableShaders", on ? "true" : "false");
  if (auto written = write_text_creating_dirs(iris_path, text); !written) return written;

  const fsys::path shaders_path = options_shaders(profile_dir);
  auto shaders = read_text_if_file(shaders_path);
  if (!shaders) return std::unexpected(std::move(shaders.error()));
  // Here the name is the only switch, so "off" has to replace it. If this second file fails, the
  // Iris file written before it keeps the new choice.
  text = properties_set_key(*shaders ? std::string_view(**shaders) : std::string_view(), "shaderPack",
                            on ? name : std::string_view("OFF"));
  return write_text_creating_dirs(shaders_path, text);
}

std::expected<void, std::string> deactivate_shader_if_active(const fsys::path& profile_dir, std::string_view pack_name) {
  auto choice = read_active_shader_pack(profile_dir);
  if (!choice) return std::unexpected(std::move(choice.error()));
  // Another pack's choice is left alone, and neither file is rewritten. When the names match, the
  // pack stays chosen but is switched off.
  if (!choice->name || *choice->name != pack_name) return {};
  return set_active_shader_pack(profile_dir, ShaderChoice{choice->name, false});
}

// ---- key=value lines -----------------------------------------------------------------------------

std::optional<std::string_view> properties_value_for_key(std::string_view line, std::string_view key) {
  const std::string_view t = text::trim(line);
  if (t.empty() || t.front() == '#' || t.front() == '!') return std::nullopt;
  const std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  if (text::trim(t.substr(0, eq)) != key) return std::nullopt;
  return text::trim(t.substr(eq + 1));
}

std::string properties_set_key(std::string_view text, std::string_view key, std::string_view value) {
  std::string new_line(key);
  new_line += '=';
  new_line += escape_properties_value(value);
  std::vector<std::string> lines;
  bool found = false;
  for (std::string_view line : split_lines(text)) {
    // Each line that sets the key is replaced, not just one. The Iris reader takes the last such
    // line and the other reader the first, so both find the new value.
    if (properties_value_for_key(line, key)) {
      lines.push_back(new_line);
      found = true;
    } else {
      lines.emplace_back(line);
    }
  }
  if (!found) lines.push_back(std::move(new_line));
  // Joined with "\n" and ended by one "\n" unless the last line already is the empty one.
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  if (out.empty() || !out.ends_with('\n')) out += '\n';
  return out;
}

std::optional<std::string> shader_value_name(std::string_view value) {
  const std::string_view v = text::trim(value);
  // "off" is matched in any ASCII case, "(internal)" only as spelled here. Both mean that no pack
  // is chosen.
  if (v.empty() || v == "(internal)" || text::ascii_iequals(v, "off")) return std::nullopt;
  return std::string(v);
}

std::string unescape_properties_value(std::string_view value) {
  std::string out;
  std::size_t i = 0;
  while (i < value.size()) {
    if (value[i] != '\\') {
      const std::size_t start = i;
      next_char(value, i);
      out.append(value.substr(start, i - start));
      continue;
    }
    ++i;
    // A lone backslash at the end has nothing to escape and is kept.
    if (i == value.size()) {
      out += '\\';
      break;
    }
    const char c = value[i];
    if (c == 'n' || c == 'r' || c == 't') {
      out += c == 'n' ? '\n' : c == 'r' ? '\r' : '\t';
      ++i;
    } else if (c == 'u') {
      ++i;
      const std::optional<char32_t> code = read_u_escape(value, i);
      // A malformed escape is dropped together with the characters that read_u_escape moved past.
      if (!code) continue;
      if (!is_surrogate(*code)) {
        append_utf8(out, *code);
        continue;
      }
      // A character beyond U+FFFF is written as two escapes, its UTF-16 surrogate pair; a surrogate
      // without its partner gives nothing.
      if (!is_high_surrogate(*code) || value.substr(i, 2) != "\\u") continue;
      // The second escape is read with its own position. When it is no low half, `i` still stands
      // before it, and the loop reads it again as an escape in its own right.
      std::size_t after = i + 2;
      const std::optional<char32_t> low = read_u_escape(value, after);
      if (!low || !is_low_surrogate(*low)) continue;
      // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
      append_utf8(out, 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00));
      i = after;
    } else {
      // Before any other character the backslash is simply dropped, so "\:" gives ":" and "\\"
      // gives one backslash.
      const std::size_t start = i;
      next_char(value, i);
      out.append(value.substr(start, i - start));
    }
  }
  return out;
}

// The counterpart of unescape_properties_value; its result is plain ASCII.
std::string escape_properties_value(std::string_view value) {
  static constexpr char hex[] = "0123456789abcdef";
  const auto unit = [&](std::string& out, char32_t u) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 0xF];
  };
  std::string out;
  std::size_t i = 0;
  while (i < value.size()) {
    const char32_t c = next_char(value, i);
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0x10000) unit(out, c);
    else {
      // Splits the 20 bits above 0x10000 into two halves of ten: 0x1F600 leaves 0xF600, which
      // gives D83D and DE00.
      unit(out, 0xD800 + ((c - 0x10000) >> 10));
      unit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

}  // namespace tarnwick::profiles
