#include "shell/state_report.hpp"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWidget>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/dotenv.hpp"
#include "core/fs.hpp"

namespace tarnwick::shell {
namespace {

nlohmann::json place(const QRect& g) {
  return {{"x", g.x()}, {"y", g.y()}, {"width", g.width()}, {"height", g.height()}};
}

// The page elements named in TARNWICK_SHELL_STATE_ELEMENTS (a JSON object of names and CSS
// selectors), measured by a script in a world of its own: the page's scripts neither see nor change
// it. The last answer stays until the next one comes.
struct PageProbe {
  QString script;
  nlohmann::json elements = nullptr;
  bool asked = false;
};

QString probe_script(const nlohmann::json& selectors) {
  return QString::fromStdString(
      "(function(sel){var out={};for(var k in sel){var e=null;try{e=document.querySelector(sel[k]);}catch(_){}"
      "if(!e){out[k]=null;continue;}var r=e.getBoundingClientRect();"
      "out[k]={x:r.x,y:r.y,width:r.width,height:r.height,text:(e.textContent||'').slice(0,200)};}"
      "return JSON.stringify(out);})(" +
      selectors.dump() + ")");
}

// Page coordinates become screen coordinates, as the window's own are.
nlohmann::json on_screen(QWebEngineView& view, const QString& answer) {
  auto found = nlohmann::json::parse(answer.toStdString(), nullptr, false);
  if (!found.is_object()) return nullptr;
  for (auto& [name, e] : found.items()) {
    if (!e.is_object()) continue;
    const QPoint at = view.mapToGlobal(QPoint(qRound(e.value("x", 0.0)), qRound(e.value("y", 0.0))));
    e["x"] = at.x();
    e["y"] = at.y();
    e["width"] = qRound(e.value("width", 0.0));
    e["height"] = qRound(e.value("height", 0.0));
  }
  return found;
}

void ask_page(QWidget* window, const std::shared_ptr<PageProbe>& probe) {
  if (probe->script.isEmpty() || probe->asked) return;
  QPointer<QWebEngineView> view = window->findChild<QWebEngineView*>();
  if (view.isNull() || view->page() == nullptr) return;
  probe->asked = true;
  view->page()->runJavaScript(probe->script, QWebEngineScript::ApplicationWorld, [probe, view](const QVariant& v) {
    probe->asked = false;
    if (!view.isNull() && v.typeId() == QMetaType::QString) probe->elements = on_screen(*view, v.toString());
  });
}

nlohmann::json window_picture(QWidget* w) {
  nlohmann::json window = {
      {"visible", w->isVisible()}, {"minimized", w->isMinimized()}, {"maximized", w->isMaximized()},
      {"active", w->isActiveWindow()},
  };
  window.update(place(w->geometry()));
  return window;
}

// The probes of the windows beside the main one, by label; a window gone takes its probe along.
using Probes = std::map<std::string, std::shared_ptr<PageProbe>>;

nlohmann::json picture(const ShellStateSource& s, const PageProbe& probe, const Probes& others) {
  const TrayState t = s.tray ? s.tray() : TrayState{};
  nlohmann::json tray = {
      {"present", t.present}, {"visible", t.visible}, {"host_available", t.host_available},
      {"tooltip", t.tooltip}, {"show", t.show_label}, {"quit", t.quit_label},
      {"x", t.x}, {"y", t.y}, {"width", t.width}, {"height", t.height}, {"embedded", t.embedded},
      {"context_clicks", t.context_clicks}, {"menu_shows", t.menu_shows},
  };
  // An open pop-up menu, such as the tray icon's.
  nlohmann::json popup = nullptr;
  if (QWidget* p = QApplication::activePopupWidget(); p != nullptr && p->isVisible()) popup = place(p->geometry());
  nlohmann::json windows = nlohmann::json::object();
  if (s.windows) {
    for (const auto& [label, w] : s.windows()) {
      if (w == s.window) continue;
      nlohmann::json one = window_picture(w);
      one["title"] = w->windowTitle().toStdString();
      auto it = others.find(label);
      one["elements"] = it == others.end() ? nlohmann::json(nullptr) : it->second->elements;
      windows[label] = std::move(one);
    }
  }
  return {{"window", window_picture(s.window)}, {"tray", tray}, {"page_loaded", s.page_loaded ? s.page_loaded() : false},
          {"popup", popup}, {"elements", probe.elements}, {"windows", windows}};
}

}  // namespace

void start_state_report(ShellStateSource source) {
  auto file = dotenv::get_env("TARNWICK_SHELL_STATE_FILE");
  if (!file || file->empty() || source.window == nullptr) return;
  auto probe = std::make_shared<PageProbe>();
  if (auto named = dotenv::get_env("TARNWICK_SHELL_STATE_ELEMENTS")) {
    auto selectors = nlohmann::json::parse(*named, nullptr, false);
    if (selectors.is_object() && !selectors.empty()) probe->script = probe_script(selectors);
  }
  auto* timer = new QTimer(source.window);
  auto last = std::make_shared<std::string>();
  const std::filesystem::path target = *file;
  auto others = std::make_shared<Probes>();
  QObject::connect(timer, &QTimer::timeout, [source = std::move(source), last, probe, others, target] {
    ask_page(source.window, probe);
    Probes seen;
    if (source.windows) {
      for (const auto& [label, w] : source.windows()) {
        if (w == source.window) continue;
        auto it = others->find(label);
        auto p = it != others->end() ? it->second : std::make_shared<PageProbe>(PageProbe{probe->script});
        ask_page(w, p);
        seen[label] = p;
      }
    }
    *others = std::move(seen);
    std::string text = picture(source, *probe, *others).dump();
    if (text == *last) return;
    if (fs::write_file_atomic(target, text)) *last = std::move(text);
  });
  timer->start(100);
}

}  // namespace tarnwick::shell
