/*
 * Restores and records one window's size, position and mode in a state file shared by several
 * windows, each under its own label. On showing, the entry found for the label, if any, goes with
 * the screen areas and default size to restore_geometry, whose placement is applied before the
 * window appears. Saving reads the live window back into the same kind of entry.
 */
#include "shell/saved_window.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <string>

#include "services/window_state/window_state.hpp"

namespace tarnwick::shell {

void show_with_saved_state(QWidget& window, const Folders& folders, std::string_view label, int default_width,
                           int default_height) {
  std::optional<window_state::WindowState> saved;
  if (auto file = window_state::state_file_path(folders)) {
    auto all = window_state::load(*file);
    if (auto it = all.find(std::string(label)); it != all.end()) saved = it->second;
  }
  std::vector<window_state::Rect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect r = screen->availableGeometry();
    screens.push_back({r.x(), r.y(), r.width(), r.height()});
  }
  const window_state::Placement p = window_state::restore_geometry(saved, screens, {default_width, default_height});
  // Qt hides a window whose flags change, so this comes before any show call. Without a saved
  // value the flags stay as the caller set them.
  if (p.decorated) window.setWindowFlag(Qt::FramelessWindowHint, !*p.decorated);
  window.resize(p.size.width, p.size.height);
  if (p.position) window.move(p.position->x, p.position->y);
  // Full screen wins when both are set. The size and position applied above remain what the window
  // returns to.
  if (p.fullscreen)
    window.showFullScreen();
  else if (p.maximized)
    window.showMaximized();
  else
    window.show();
}

void save_window_state(const QWidget& window, const Folders& folders, std::string_view label) {
  auto file = window_state::state_file_path(folders);
  if (!file) return;
  // A maximized, full-screen or minimized window keeps the geometry it returns to.
  const bool normal = !(window.isMaximized() || window.isFullScreen() || window.isMinimized());
  const QRect g = normal ? window.geometry() : window.normalGeometry();
  // An empty geometry is not worth restoring, so the earlier entry is left as it is.
  if (g.width() <= 0 || g.height() <= 0) return;
  window_state::WindowState s;
  s.width = g.width();
  s.height = g.height();
  s.x = g.x();
  s.y = g.y();
  s.maximized = window.isMaximized();
  s.fullscreen = window.isFullScreen();
  s.visible = window.isVisible();
  s.decorated = !window.windowFlags().testFlag(Qt::FramelessWindowHint);
  if (auto saved = window_state::save(*file, label, s); !saved)
    std::fprintf(stderr, "[Tarnwick] window state not saved: %s\n", saved.error().c_str());
}

}  // namespace tarnwick::shell
