#include "services/window_state/window_state.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <variant>

#include "core/record_file.hpp"
#include "services/settings/folders.hpp"

namespace tarnwick::window_state {

// One label of the file as it is written back: the state being saved, or another label's value
// exactly as it was read (also one this version cannot read as a WindowState).
struct StoredWindow {
  std::variant<nlohmann::json, WindowState> value;
};

}  // namespace tarnwick::window_state

namespace tarnwick::json {

template <>
struct Codec<window_state::StoredWindow> {
  static Status read(const Document& doc, const Node& n, window_state::StoredWindow& out) {
    nlohmann::json raw;
    if (auto failed = read_into(doc, n, raw)) return failed;
    out.value = std::move(raw);
    return {};
  }
  static void write(Writer& w, const window_state::StoredWindow& v) {
    std::visit([&w](const auto& value) { write_value(w, value); }, v.value);
  }
};

}  // namespace tarnwick::json

namespace tarnwick::window_state {

std::optional<std::filesystem::path> state_file_path(const Folders& folders) {
  if (folders.config.empty()) return std::nullopt;
  return folders.config / tarnwick::application_identifier / state_file_name;
}

std::map<std::string, WindowState> load(const std::filesystem::path& path) {
  std::map<std::string, WindowState> out;
  auto file = fs::read_record_with_backup<std::map<std::string, nlohmann::json>>(path);
  if (!file) return out;
  for (const auto& [label, value] : *file) {
    if (auto state = json::from_value<WindowState>(value)) out.emplace(label, *state);
  }
  return out;
}

std::expected<void, std::string> save(const std::filesystem::path& path, std::string_view label,
                                      const WindowState& state) {
  auto file = fs::read_record_with_backup<std::map<std::string, StoredWindow>>(path).value_or(
      std::map<std::string, StoredWindow>{});
  file.insert_or_assign(std::string(label), StoredWindow{state});
  return fs::write_record_atomic(path, file);
}

namespace {

int clamp_extent(int saved, int fallback, int low, int high) {
  const int wanted = saved > 0 ? saved : fallback;
  return std::clamp(wanted, low, std::max(low, high));
}

// The overlap of [a, a + a_len) and [b, b + b_len), in 64 bits so that no saved value overflows.
std::int64_t overlap(std::int64_t a, std::int64_t a_len, std::int64_t b, std::int64_t b_len) {
  return std::max<std::int64_t>(0, std::min(a + a_len, b + b_len) - std::max(a, b));
}

bool title_strip_on(const Rect& screen, Point at, Size size) {
  const std::int64_t top = at.y;
  const bool strip_inside_vertically =
      top >= screen.y && top + title_strip_height <= std::int64_t{screen.y} + screen.height;
  const std::int64_t needed = std::min(size.width, min_visible_strip_width);
  return strip_inside_vertically && overlap(at.x, size.width, screen.x, screen.width) >= needed;
}

}  // namespace

Placement restore_geometry(const std::optional<WindowState>& saved, const std::vector<Rect>& screens,
                           Size default_size) {
  int max_width = max_window_extent;
  int max_height = max_window_extent;
  if (!screens.empty()) {
    max_width = 0;
    max_height = 0;
    for (const Rect& s : screens) {
      max_width = std::max(max_width, s.width);
      max_height = std::max(max_height, s.height);
    }
    max_width = std::min(max_width, max_window_extent);
    max_height = std::min(max_height, max_window_extent);
  }

  Placement p;
  const WindowState state = saved.value_or(WindowState{});
  p.size.width = clamp_extent(state.width, default_size.width, min_window_size.width, max_width);
  p.size.height = clamp_extent(state.height, default_size.height, min_window_size.height, max_height);
  if (!saved) return p;

  const Point at{state.x, state.y};
  if (std::any_of(screens.begin(), screens.end(), [&](const Rect& s) { return title_strip_on(s, at, p.size); }))
    p.position = at;
  p.maximized = state.maximized;
  p.fullscreen = state.fullscreen;
  p.decorated = state.decorated;
  p.visible = state.visible;
  return p;
}

}  // namespace tarnwick::window_state
