#include "shell/state_report.hpp"

#include <QApplication>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QWidget>

#include <filesystem>
#include <functional>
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

// A question the test asks the main window's page: TARNWICK_SHELL_STATE_ASK names a file holding
// {"id": ..., "script": "...", "shot": "<file>"}; each new id's script runs once, in the same world
// of its own as the element probe, and its answer (a string, or null) is reported beside the id.
// With "shot", the window as the screen shows it is saved there as a PNG first.
struct PageQuestion {
  std::filesystem::path file;
  nlohmann::json last_id = nullptr;
  nlohmann::json answer = nullptr;
  bool asking = false;
  std::function<void()> answered;  // the report is written at once, not at the next look
};

void ask_question(QWidget* window, const std::shared_ptr<PageQuestion>& q) {
  if (q->file.empty() || q->asking) return;
  auto text = fs::read_usable_text(q->file);
  if (!text) return;
  auto asked = nlohmann::json::parse(*text, nullptr, false);
  if (!asked.is_object() || !asked.contains("id") || asked["id"] == q->last_id || !asked.value("script", nlohmann::json()).is_string()) return;
  QPointer<QWebEngineView> view = window->findChild<QWebEngineView*>();
  if (view.isNull() || view->page() == nullptr) return;
  q->asking = true;
  nlohmann::json id = asked["id"];
  if (auto shot = asked.value("shot", std::string()); !shot.empty() && window->screen() != nullptr) {
    const QRect g = window->geometry();
    window->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).save(QString::fromStdString(shot));
  }
  // {"world": "page"}: the page's own world, where its bridge is, for what only the page's own
  // scripts can do (a restart from the page).
  const bool in_page = asked.value("world", nlohmann::json()) == "page";
  view->page()->runJavaScript(QString::fromStdString(asked["script"].get<std::string>()),
                              in_page ? QWebEngineScript::MainWorld : QWebEngineScript::ApplicationWorld,
                              [q, id](const QVariant& v) {
                                q->asking = false;
                                q->last_id = id;
                                q->answer = {{"id", id},
                                             {"value", v.typeId() == QMetaType::QString ? nlohmann::json(v.toString().toStdString())
                                                                                        : nlohmann::json(nullptr)}};
                                if (q->answered) q->answered();
                              });
}

// TARNWICK_SHELL_STATE_SCRIPT names a script put into the main window's page as each document is
// created, in that same world of its own: a recorder of what the page shows from its first frame.
void add_page_script(QWidget* window) {
  auto file = dotenv::get_env("TARNWICK_SHELL_STATE_SCRIPT");
  if (!file || file->empty()) return;
  auto text = fs::read_usable_text(*file);
  auto* view = window->findChild<QWebEngineView*>();
  if (!text || view == nullptr || view->page() == nullptr) return;
  QWebEngineScript script;
  script.setName(QStringLiteral("tarnwick-state-script"));
  script.setSourceCode(QString::fromStdString(*text));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::ApplicationWorld);
  script.setRunsOnSubFrames(false);
  view->page()->scripts().insert(script);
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

nlohmann::json picture(const ShellStateSource& s, const PageProbe& probe, const Probes& others, const PageQuestion& question) {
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
          {"popup", popup}, {"elements", probe.elements}, {"windows", windows}, {"answer", question.answer}};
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
  QWidget* const window = source.window;
  add_page_script(window);
  auto question = std::make_shared<PageQuestion>();
  if (auto ask = dotenv::get_env("TARNWICK_SHELL_STATE_ASK")) question->file = *ask;
  auto* timer = new QTimer(window);
  auto last = std::make_shared<std::string>();
  const std::filesystem::path target = *file;
  auto others = std::make_shared<Probes>();
  auto write = [source, last, probe, others, target, question] {
    std::string text = picture(source, *probe, *others, *question).dump();
    if (text == *last) return;
    if (fs::write_file_atomic(target, text)) *last = std::move(text);
  };
  question->answered = write;
  QObject::connect(timer, &QTimer::timeout, [source = std::move(source), probe, others, write] {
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
    write();
  });
  timer->start(100);
  // A question is looked for far more often than the rest: a test asks many in a row.
  if (!question->file.empty()) {
    auto* asking = new QTimer(window);
    QObject::connect(asking, &QTimer::timeout, [window, question] { ask_question(window, question); });
    asking->start(15);
  }
}

}  // namespace tarnwick::shell
