/*
 * Runs the tray icon and its menu over one shared State, which the signal handlers, the settings
 * update and the state snapshot all use. setup_tray comes first: until it has made an icon,
 * settings updates are ignored and closing does not hide the window. Menu choices travel as item
 * ids through tray::menu_action, and a left click on the icon goes straight to show_main_window.
 */
#include "shell/tray.hpp"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <string>

#include "platform/autostart.hpp"
#include "services/discord/presence.hpp"
#include "services/settings/service.hpp"
#include "services/tray/tray.hpp"

namespace tarnwick::shell {

// Signal handlers keep a reference to this object, so it must stay at one address and outlive the
// icon and the menu.
struct TrayHooks::State {
  QWidget* window = nullptr;
  Folders folders;
  QSystemTrayIcon* icon = nullptr;
  QMenu* menu = nullptr;
  bool minimize_to_tray = false;
  // Both counters live here rather than with the menu, so they carry on when a language change
  // replaces it.
  int context_clicks = 0;
  int menu_shows = 0;
};

namespace {

QString qtext(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The two entries, "show" then "quit", in the interface language.
QMenu* build_tray_menu(QWidget* window, std::string_view interface_language) {
  const tray::MenuLabels labels = tray::menu_labels(interface_language);
  auto* menu = new QMenu();
  QAction* show = menu->addAction(QString::fromStdString(labels.show));
  // The id travels in the object name, so the choice is recognised whatever language the label is
  // in.
  show->setObjectName(qtext(tray::show_item_id));
  QAction* quit = menu->addAction(QString::fromStdString(labels.quit));
  quit->setObjectName(qtext(tray::quit_item_id));
  QObject::connect(menu, &QMenu::triggered, [window](QAction* action) {
    switch (tray::menu_action(action->objectName().toStdString())) {
      case tray::Action::show_main_window:
        show_main_window(window);
        break;
      case tray::Action::quit:
        // The presence is cleared before the event loop is told to end.
        discord::clear_discord_presence(discord::global_presence());
        QCoreApplication::exit(0);
        break;
      case tray::Action::none:
        break;
    }
  });
  return menu;
}

}  // namespace

void show_main_window(QWidget* window) {
  if (window == nullptr) return;
  window->show();
  // Only the minimized bit is dropped: a window both minimized (1) and maximized (2) has state 3,
  // and 3 & ~1 leaves 2, so it comes back maximized.
  if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->raise();
  window->activateWindow();
}

TrayHooks::TrayHooks(QWidget* main_window, Folders folders) : state_(std::make_unique<State>()) {
  state_->window = main_window;
  state_->folders = std::move(folders);
}

TrayHooks::~TrayHooks() {
  // The icon goes first because it still points at the menu. QSystemTrayIcon does not own its
  // context menu, so both need deleting; either may be null.
  delete state_->icon;
  delete state_->menu;
}

std::expected<void, std::string> TrayHooks::setup_tray() {
  State& s = *state_;
  const settings::Settings current = settings::get_settings(s.folders);
  QMenu* menu = build_tray_menu(s.window, current.interface_language);
  const QIcon icon = QApplication::windowIcon();
  if (icon.isNull()) {
    // The menu is not in the state yet, so it is freed here. A missing icon still counts as
    // success, and the application runs on without a tray.
    delete menu;
    std::fprintf(stderr, "%s\n", std::string(tray::missing_icon_line).c_str());
    return {};
  }
  s.menu = menu;
  QObject::connect(s.menu, &QMenu::aboutToShow, [&s] { ++s.menu_shows; });
  s.icon = new QSystemTrayIcon(icon);
  s.icon->setToolTip(qtext(tray::tooltip));
  s.icon->setContextMenu(s.menu);
  QWidget* window = s.window;
  // Qt reports the left button as Trigger; the other buttons and double clicks do nothing.
  QObject::connect(s.icon, &QSystemTrayIcon::activated, [window, &s](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) show_main_window(window);
    if (reason == QSystemTrayIcon::Context) ++s.context_clicks;
  });
  // One flag decides both whether the icon shows and whether closing may hide the window, so the
  // two must change together.
  s.minimize_to_tray = tray::tray_visible(current);
  s.icon->setVisible(s.minimize_to_tray);
  return {};
}

// The menu is rebuilt whole to change its language. The new one is attached before the old one is
// deleted, so the icon is never left with a dead menu.
void TrayHooks::apply_tray_settings(bool minimize_to_tray_on_close, std::string_view interface_language) {
  State& s = *state_;
  if (s.icon == nullptr) return;
  const tray::Update update = tray::settings_update(minimize_to_tray_on_close, interface_language);
  QMenu* old = s.menu;
  s.menu = build_tray_menu(s.window, interface_language);
  // The earlier connection dies with the old menu, so counting has to be hooked up again for each
  // new one.
  QObject::connect(s.menu, &QMenu::aboutToShow, [&s] { ++s.menu_shows; });
  s.icon->setContextMenu(s.menu);
  delete old;
  s.minimize_to_tray = update.visible;
  s.icon->setVisible(update.visible);
  if (update.show_main_window) show_main_window(s.window);
}

void TrayHooks::sync_autostart(bool autostart_enabled) {
  platform::autostart::sync_autostart(state_->folders, autostart_enabled);
}

// Hiding needs the setting, an icon and a running tray host together; otherwise a closed window
// would vanish with no icon to bring it back.
bool TrayHooks::hides_on_close() const {
  return state_->minimize_to_tray && state_->icon && QSystemTrayIcon::isSystemTrayAvailable();
}

TrayState TrayHooks::state() const {
  const State& s = *state_;
  TrayState t;
  t.host_available = QSystemTrayIcon::isSystemTrayAvailable();
  // Without an icon only host_available is filled in; the rest keeps its defaults.
  if (s.icon == nullptr) return t;
  t.present = true;
  t.visible = s.icon->isVisible();
  t.tooltip = s.icon->toolTip().toStdString();
  const auto actions = s.menu->actions();
  // The labels are read by position, show then quit, as build_tray_menu adds them; the size check
  // guards the indexing.
  if (actions.size() == 2) {
    t.show_label = actions[0]->text().toStdString();
    t.quit_label = actions[1]->text().toStdString();
  }
  t.context_clicks = s.context_clicks;
  t.menu_shows = s.menu_shows;
  // The icon's own window (Qt names it so on X11) is exposed once the tray host has embedded and
  // mapped it.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String("QSystemTrayIconSys") && w->windowHandle() != nullptr &&
        w->windowHandle()->isExposed()) {
      t.embedded = true;
    }
  }
  const QRect g = s.icon->geometry();
  t.x = g.x();
  t.y = g.y();
  t.width = g.width();
  t.height = g.height();
  return t;
}

}  // namespace tarnwick::shell
