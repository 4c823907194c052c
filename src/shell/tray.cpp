#include "shell/tray.hpp"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include <string>

#include "platform/autostart.hpp"
#include "services/discord/presence.hpp"
#include "services/tray/tray.hpp"

namespace tarnwick::shell {

struct TrayHooks::State {
  QWidget* window = nullptr;
  QSystemTrayIcon* icon = nullptr;
  QMenu* menu = nullptr;
  QAction* show = nullptr;
  QAction* quit = nullptr;
  bool minimize_to_tray = false;
};

namespace {

void show_main(QWidget* window) {
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace

TrayHooks::TrayHooks(QWidget* main_window) : state_(std::make_unique<State>()) { state_->window = main_window; }

TrayHooks::~TrayHooks() {
  delete state_->icon;
  delete state_->menu;
}

void TrayHooks::apply_tray_settings(bool minimize_to_tray_on_close, std::string_view interface_language) {
  State& s = *state_;
  const tray::Update update = tray::settings_update(minimize_to_tray_on_close, interface_language);
  s.minimize_to_tray = update.visible;
  if (!s.icon && QSystemTrayIcon::isSystemTrayAvailable()) {
    s.menu = new QMenu();
    s.show = s.menu->addAction(QString());
    s.quit = s.menu->addAction(QString());
    QWidget* window = s.window;
    QObject::connect(s.show, &QAction::triggered, [window] { show_main(window); });
    QObject::connect(s.quit, &QAction::triggered, [] {
      discord::clear_discord_presence();
      QCoreApplication::exit(0);
    });
    s.icon = new QSystemTrayIcon(s.window->windowIcon());
    s.icon->setToolTip(QString::fromUtf8(tray::tooltip.data(), static_cast<int>(tray::tooltip.size())));
    s.icon->setContextMenu(s.menu);
    QObject::connect(s.icon, &QSystemTrayIcon::activated, [window](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::Trigger) show_main(window);
    });
  }
  if (s.icon) {
    s.show->setText(QString::fromStdString(update.labels.show));
    s.quit->setText(QString::fromStdString(update.labels.quit));
    s.icon->setVisible(update.visible);
  }
  if (update.show_main_window && !s.window->isVisible()) show_main(s.window);
}

void TrayHooks::sync_autostart(bool autostart_enabled) { platform::autostart::sync_autostart(autostart_enabled); }

bool TrayHooks::hides_on_close() const { return state_->minimize_to_tray && state_->icon && state_->icon->isVisible(); }

}  // namespace tarnwick::shell
