/*
 * Pure functions that turn settings, menu ids and mouse events into labels and actions; they keep
 * no state and leave carrying out the result to the caller.
 */
#include "services/tray/tray.hpp"

namespace tarnwick::tray {

MenuLabels menu_labels(std::string_view lang) {
  if (lang == "en") return {"Show", "Quit"};
  if (lang == "de") return {"Anzeigen", "Beenden"};
  if (lang == "es") return {"Mostrar", "Salir"};
  return {"Показать", "Выход"};
}

bool tray_visible(const settings::Settings& s) { return s.minimize_to_tray_on_close; }

Action menu_action(std::string_view item_id) {
  if (item_id == show_item_id) return Action::show_main_window;
  if (item_id == quit_item_id) return Action::quit;
  return Action::none;
}

Action icon_click_action(MouseButton button, ButtonState state) {
  return button == MouseButton::left && state == ButtonState::released ? Action::show_main_window : Action::none;
}

Update settings_update(bool minimize_to_tray_on_close, std::string_view interface_language) {
  // Turning the option off hides the icon, so the window is asked for at once: it may be hidden in
  // the tray, with no icon left to bring it back.
  return {menu_labels(interface_language), minimize_to_tray_on_close, !minimize_to_tray_on_close};
}

}  // namespace tarnwick::tray
