#pragma once
// Saved window state: the size, position, maximized, visible, decorated and fullscreen state of each
// window, kept by window label in ".window-state.json" in the application's configuration folder,
// and the rule that turns a saved state into what the shell applies when the window is created.
//
// The shell fills a WindowState from its window and saves it; nothing here touches a window.
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/folders.hpp"
#include "core/json.hpp"

namespace tarnwick::window_state {

inline constexpr std::string_view state_file_name = ".window-state.json";

// One window's state. width/height/x/y are the normal (un-maximized, not fullscreen) geometry in
// logical pixels, so a maximized window returns to it when it is restored down. A minimized window
// is saved with its normal geometry; being minimized is not part of the state.
struct WindowState {
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
};
TW_RECORD(WindowState, width, height, x, y, maximized, visible, decorated, fullscreen)
// A record without its geometry is not a saved state.
TW_RECORD_REQUIRED(WindowState, "width", "height", "x", "y")

// "<configuration folder>/com.pellmore.Tarnwick/.window-state.json"; nothing when the configuration
// folder is unknown.
std::optional<std::filesystem::path> state_file_path(const Folders& folders);

// Every saved window by label. A missing or unreadable file, or one that is not a JSON object, gives
// no state (the ".bak" copy is tried first); a label whose record does not read is left out, the
// others are kept. Never an error: a window without saved state simply opens as configured.
std::map<std::string, WindowState> load(const std::filesystem::path& path);

// Stores `state` under `label`, keeping every other label of the file as it was (also one that this
// version does not read), and writes the file atomically, creating its folder when needed.
std::expected<void, std::string> save(const std::filesystem::path& path, std::string_view label,
                                      const WindowState& state);

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// A screen's available area in logical pixels, in the shell's virtual desktop coordinates.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The smallest window size a restore gives; a smaller saved size is raised to it.
inline constexpr Size min_window_size{400, 300};
// The height of the strip along a window's top edge by which it is dragged (our windows draw their
// own title bar). The saved position is kept only when this strip is on a screen.
inline constexpr int title_strip_height = 32;
// How much of the strip's width must lie on one screen for the window to count as reachable.
inline constexpr int min_visible_strip_width = 64;
// No window is made larger than this in either direction, whatever the file says.
inline constexpr int max_window_extent = 16384;

// What the shell applies to a newly created window.
struct Placement {
  Size size;                     // the normal size
  std::optional<Point> position;  // none: the system places the window
  bool maximized = false;
  bool fullscreen = false;
  std::optional<bool> decorated;  // none: as the window is configured
  // True: show the window. False leaves it as it was created: a restore never hides a window, since
  // a hidden main window without a tray could not be reached again.
  bool visible = true;
};

// Decides the placement of a window from its saved state (none: the window has never been saved, and
// only the size is decided).
// The size is the saved one, or `default_size` when none was saved or the saved one is not positive,
// raised to min_window_size and cut to the largest screen (and to max_window_extent). The saved
// position is kept only when the window's title strip, at that size, lies on one of `screens`
// vertically and overlaps it by at least min_visible_strip_width (or the whole width of a narrower
// window); otherwise, and with no screens known, the system places the window. Maximized, fullscreen,
// decorated and visible are taken as saved.
Placement restore_geometry(const std::optional<WindowState>& saved, const std::vector<Rect>& screens,
                           Size default_size);

}  // namespace tarnwick::window_state
