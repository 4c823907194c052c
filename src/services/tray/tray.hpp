#pragma once
// What the tray shows and does, as data: the shell's tray icon reads its labels, visibility and the
// reaction to clicks from here.
#include <string>
#include <string_view>

#include "services/settings/records.hpp"

namespace tarnwick::tray {

inline constexpr std::string_view tray_id = "main";
inline constexpr std::string_view tooltip = "Tarnwick";
inline constexpr std::string_view show_item_id = "show";
inline constexpr std::string_view quit_item_id = "quit";
inline constexpr std::string_view main_window_label = "main";
inline constexpr std::string_view missing_icon_line = "[Tarnwick] tray: default window icon missing";
inline constexpr std::string_view setup_failed_line = "[Tarnwick] tray setup failed: {}";

// The labels of the two menu entries, "show" first.
struct MenuLabels {
  std::string show;
  std::string quit;
  bool operator==(const MenuLabels&) const = default;
};

// "en", "de" and "es" (exactly, small letters) have their own labels; every other code is Russian.
MenuLabels menu_labels(std::string_view interface_language);

// The tray is visible exactly while closing the window minimises to the tray.
bool tray_visible(const settings::Settings& s);

enum class Action { none, show_main_window, quit };

// A click on a menu entry, by the entry's id. `quit` clears the Discord presence, then exits with 0.
Action menu_action(std::string_view item_id);

enum class MouseButton { left, right, middle };
enum class ButtonState { pressed, released };

// Only releasing the left button over the icon shows the window; double clicks, other buttons and
// pointer movement do nothing.
Action icon_click_action(MouseButton button, ButtonState state);

// What applying changed settings does to an existing tray: a new menu, the visibility, and the
// main window shown again when minimising to the tray was turned off.
struct Update {
  MenuLabels labels;
  bool visible = false;
  bool show_main_window = false;
};
Update settings_update(bool minimize_to_tray_on_close, std::string_view interface_language);

}  // namespace tarnwick::tray
