#include "shell/state_report.hpp"

#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/dotenv.hpp"
#include "core/fs.hpp"

namespace tarnwick::shell {
namespace {

nlohmann::json picture(const ShellStateSource& s) {
  QWidget* w = s.window;
  const QRect g = w->geometry();
  nlohmann::json window = {
      {"visible", w->isVisible()},   {"minimized", w->isMinimized()}, {"maximized", w->isMaximized()},
      {"active", w->isActiveWindow()}, {"x", g.x()}, {"y", g.y()}, {"width", g.width()}, {"height", g.height()},
  };
  const TrayState t = s.tray ? s.tray() : TrayState{};
  nlohmann::json tray = {
      {"present", t.present}, {"visible", t.visible}, {"host_available", t.host_available},
      {"tooltip", t.tooltip}, {"show", t.show_label}, {"quit", t.quit_label},
      {"x", t.x}, {"y", t.y}, {"width", t.width}, {"height", t.height},
  };
  return {{"window", window}, {"tray", tray}, {"page_loaded", s.page_loaded ? s.page_loaded() : false}};
}

}  // namespace

void start_state_report(ShellStateSource source) {
  auto file = dotenv::get_env("TARNWICK_SHELL_STATE_FILE");
  if (!file || file->empty() || source.window == nullptr) return;
  auto* timer = new QTimer(source.window);
  auto last = std::make_shared<std::string>();
  const std::filesystem::path target = *file;
  QObject::connect(timer, &QTimer::timeout, [source = std::move(source), last, target] {
    std::string text = picture(source).dump();
    if (text == *last) return;
    if (fs::write_file_atomic(target, text)) *last = std::move(text);
  });
  timer->start(100);
}

}  // namespace tarnwick::shell
