/*
 * Checks the tray's decisions without a real tray icon: the menu labels for a language, whether
 * the icon shows, what a menu item or click does, and what changes when the setting is switched.
 * The functions take plain values and return plain values, so no order of calls matters.
 */
#include "services/tray/tray.hpp"

#include <gtest/gtest.h>

namespace tarnwick::tray {
namespace {

TEST(Tray, MenuLabelsByInterfaceLanguage) {
  // Codes match exactly, so "EN", "en-US" and the empty string get the Russian labels just as the
  // unlisted "fr" does.
  const std::pair<std::string, MenuLabels> cases[] = {
      {"en", {"Show", "Quit"}},         {"de", {"Anzeigen", "Beenden"}}, {"es", {"Mostrar", "Salir"}},
      {"ru", {"Показать", "Выход"}},    {"EN", {"Показать", "Выход"}},   {"en-US", {"Показать", "Выход"}},
      {"", {"Показать", "Выход"}},      {"fr", {"Показать", "Выход"}},
  };
  for (const auto& [lang, labels] : cases) EXPECT_EQ(menu_labels(lang), labels) << lang;
}

TEST(Tray, VisibilityAndClicks) {
  settings::Settings s;
  EXPECT_FALSE(tray_visible(s));
  s.minimize_to_tray_on_close = true;
  EXPECT_TRUE(tray_visible(s));

  EXPECT_EQ(menu_action("show"), Action::show_main_window);
  EXPECT_EQ(menu_action("quit"), Action::quit);
  EXPECT_EQ(menu_action("other"), Action::none);
  // The window opens when the left button is released. A click also reports the press, and acting
  // on both would handle it twice.
  EXPECT_EQ(icon_click_action(MouseButton::left, ButtonState::released), Action::show_main_window);
  EXPECT_EQ(icon_click_action(MouseButton::left, ButtonState::pressed), Action::none);
  EXPECT_EQ(icon_click_action(MouseButton::right, ButtonState::released), Action::none);
  EXPECT_EQ(icon_click_action(MouseButton::middle, ButtonState::released), Action::none);

  // Turning minimise-to-tray off hides the tray and brings the window back; on leaves the window.
  const Update off = settings_update(false, "de");
  EXPECT_FALSE(off.visible);
  EXPECT_TRUE(off.show_main_window);
  EXPECT_EQ(off.labels.show, "Anzeigen");
  const Update on = settings_update(true, "es");
  EXPECT_TRUE(on.visible);
  EXPECT_FALSE(on.show_main_window);
}

}  // namespace
}  // namespace tarnwick::tray
