// The Qt desktop shell: the frameless main window with its web view, the window plug-in operations
// and the run loop. The only place Qt is used.
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QDesktopServices>
#include <QIcon>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QPixmap>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>
#include <QWindow>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/backend.hpp"
#include "bridge/page_port.hpp"
#include "bridge/server.hpp"
#include "commands/plugin_commands.hpp"
#include "core/fs.hpp"
#include "core/json.hpp"
#include "core/dotenv.hpp"
#include "shell/dialogs.hpp"
#include "shell/headless.hpp"
#include "shell/memory_trim.hpp"
#include "services/discord/presence.hpp"
#include "shell/saved_window.hpp"
#include "shell/second_start.hpp"
#include "shell/state_report.hpp"
#include "shell/tray.hpp"

namespace {

// TARNWICK_START_VIEW names another view of our own page for the main window (the bridge check page
// of the window tests, say). Only lower-case letters and dashes pass, so it cannot lead elsewhere.
std::string start_view_query() {
  auto view = tarnwick::dotenv::get_env("TARNWICK_START_VIEW");
  if (!view || view->empty()) return {};
  for (char c : *view)
    if (!((c >= 'a' && c <= 'z') || c == '-')) return {};
  return "?view=" + *view;
}

}  // namespace

namespace tarnwick::shell {
namespace {

bool opener_allows(const QUrl& url) {
  const QString s = url.scheme().toLower();
  return s == "http" || s == "https" || s == "mailto" || s == "tel";
}

// Keeps the view on the launcher's own pages; any other address goes to the system's handler.
class LauncherPage : public QWebEnginePage {
 public:
  LauncherPage(QWebEngineProfile* profile, QUrl origin, QObject* parent)
      : QWebEnginePage(profile, parent), origin_(std::move(origin)) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override {
    if (url.scheme() == origin_.scheme() && url.host() == origin_.host() && url.port() == origin_.port()) return true;
    if (url.scheme() == "data" || url.scheme() == "blob" || url.toString() == "about:blank") return !is_main_frame;
    if (type == NavigationTypeLinkClicked && opener_allows(url)) QDesktopServices::openUrl(url);
    return false;
  }

  // A link that asks for a new window is opened by the system browser instead.
  QWebEnginePage* createWindow(WebWindowType) override {
    auto* catcher = new CatchPage(profile(), this);
    return catcher;
  }

 private:
  class CatchPage : public QWebEnginePage {
   public:
    CatchPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

   protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
      if (opener_allows(url)) QDesktopServices::openUrl(url);
      deleteLater();
      return false;
    }
  };
  QUrl origin_;
};

class MainWindow : public QWidget {
 public:
  explicit MainWindow(std::function<void(QCloseEvent*)> on_close) : on_close_(std::move(on_close)) {}

 protected:
  void closeEvent(QCloseEvent* event) override { on_close_(event); }

 private:
  std::function<void(QCloseEvent*)> on_close_;
};

QString key_script(const std::string& origin, const std::string& key, const std::string& label) {
  // Runs before any page script, and only in the launcher's own origin.
  return QString::fromStdString("(function(){if(location.origin!==\"" + origin +
                                "\")return;Object.defineProperty(window,\"__TARNWICK_KEY__\",{value:\"" + key +
                                "\"});Object.defineProperty(window,\"__TARNWICK_LABEL__\",{value:\"" + label +
                                "\"});})();");
}

// The controls of one window, as the page reaches them through the plug-in rows.
class QtWindowOps final : public commands::WindowOps {
 public:
  explicit QtWindowOps(QWidget* window) : window_(window) {}
  void minimize() override { window_->showMinimized(); }
  void toggle_maximize() override { window_->isMaximized() ? window_->showNormal() : window_->showMaximized(); }
  // Closes after the answer has been sent.
  void close() override {
    QWidget* w = window_;
    QTimer::singleShot(0, w, [w] { w->close(); });
  }
  void start_dragging() override {
    if (window_->windowHandle() != nullptr) window_->windowHandle()->startSystemMove();
  }
  void set_focus() override {
    if (window_->isMinimized()) window_->showNormal();
    window_->raise();
    window_->activateWindow();
  }
  void set_title(std::string_view title) override {
    window_->setWindowTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
  }
  std::string title() const override { return window_->windowTitle().toStdString(); }
  bool is_maximized() const override { return window_->isMaximized(); }
  bool is_minimized() const override { return window_->isMinimized(); }
  bool is_visible() const override { return window_->isVisible(); }
  bool is_focused() const override { return window_->isActiveWindow(); }
  double scale_factor() const override { return window_->devicePixelRatioF(); }
  void hide() override {
    QWidget* w = window_;
    QMetaObject::invokeMethod(w, [w] { w->hide(); }, Qt::QueuedConnection);
  }
  void show_and_focus() override {
    QWidget* w = window_;
    QMetaObject::invokeMethod(w, [w] {
      w->show();
      w->raise();
      w->activateWindow();
    }, Qt::QueuedConnection);
  }

 private:
  QWidget* window_;
};

// Files dragged from the system over the main window are the page's to handle: every step reaches it as
// "file-drag" with the local paths and the pointer in the window's physical pixels, and the web view
// never opens a dropped file itself. Other drags (text, links, the page's own) pass untouched. Watched
// application-wide, since the view's inner widget that receives the drag comes and goes with the page.
class FileDragRelay final : public QObject {
 public:
  FileDragRelay(QWidget* window, std::function<void(const commands::FileDrag&)> send)
      : window_(window), send_(std::move(send)) {}

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    const auto type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop && type != QEvent::DragLeave)
      return false;
    auto* widget = qobject_cast<QWidget*>(target);
    if (widget == nullptr || widget->window() != window_) return false;
    if (type == QEvent::DragLeave) {
      if (!dragging_) return false;
      dragging_ = false;
      send_({"leave", {}, std::nullopt});
      event->accept();
      return true;
    }
    auto* drop = static_cast<QDropEvent*>(event);
    std::vector<std::string> paths;
    if (drop->mimeData() != nullptr)
      for (const QUrl& url : drop->mimeData()->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    if (paths.empty()) return false;
    const double scale = window_->devicePixelRatioF();
    const QPointF at = QPointF(widget->mapTo(window_, QPoint(0, 0))) + drop->position();
    const char* kind = type == QEvent::DragEnter ? "enter" : type == QEvent::DragMove ? "over" : "drop";
    dragging_ = type != QEvent::Drop;
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    send_({kind, std::move(paths), commands::DragPosition{at.x() * scale, at.y() * scale}});
    return true;
  }

 private:
  QWidget* window_;
  std::function<void(const commands::FileDrag&)> send_;
  bool dragging_ = false;
};

// A web view on the launcher's own page, told its key and window label before any page script.
QWebEngineView* make_view(QWidget* window, QWebEngineProfile* profile, const std::string& origin,
                          const std::string& key, const std::string& label) {
  auto* view = new QWebEngineView(window);
  auto* page = new LauncherPage(profile, QUrl(QString::fromStdString(origin)), view);
  page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
  page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  QWebEngineScript script;
  script.setName(QStringLiteral("tarnwick-key"));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  script.setSourceCode(key_script(origin, key, label));
  page->scripts().insert(script);
  view->setPage(page);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  return view;
}

// Every window of the shell by label: the main window from the start, others as the main window's
// page opens them. A second window shows one of the launcher's own pages, holds a key of its own
// (so its page speaks for that window alone) and is gone when it closes; every window then hears
// "window-destroyed".
class QtWindowHost final : public commands::WindowHost {
 public:
  QtWindowHost(bridge::Backend& backend, QWebEngineProfile* profile, std::string origin)
      : backend_(backend), profile_(profile), origin_(std::move(origin)) {}

  void add(const std::string& label, QWidget* window) { windows_[label] = {window, std::make_unique<QtWindowOps>(window)}; }
  QWidget* widget(std::string_view label) const {
    auto it = windows_.find(std::string(label));
    return it == windows_.end() ? nullptr : it->second.widget.data();
  }
  std::vector<std::pair<std::string, QWidget*>> all() const {
    std::vector<std::pair<std::string, QWidget*>> out;
    for (const auto& [label, e] : windows_)
      if (!e.widget.isNull()) out.emplace_back(label, e.widget.data());
    return out;
  }

  commands::WindowOps* find(std::string_view label) override {
    auto it = windows_.find(std::string(label));
    return it == windows_.end() || it->second.widget.isNull() ? nullptr : it->second.ops.get();
  }
  std::vector<std::string> labels() const override {
    std::vector<std::string> out;
    for (const auto& [label, e] : windows_)
      if (!e.widget.isNull()) out.push_back(label);
    return out;
  }

  std::expected<void, std::string> create(const commands::WebviewWindowOptions& o) override {
    const QUrl url(QString::fromStdString(o.url));
    const QUrl own(QString::fromStdString(origin_));
    if (!url.isValid() || url.scheme() != own.scheme() || url.host() != own.host() || url.port() != own.port())
      return std::unexpected("the window address is not one of the launcher's pages: " + o.url);
    auto key = bridge::make_window_key(*backend_.server, o.label);
    if (!key) return std::unexpected(key.error());

    auto* window = new QWidget(nullptr, o.decorations ? Qt::Window : (Qt::Window | Qt::FramelessWindowHint));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QString::fromStdString(o.title));
    make_view(window, profile_, origin_, *key, o.label)->load(url);
    if (o.minWidth || o.minHeight)
      window->setMinimumSize(static_cast<int>(o.minWidth.value_or(0)), static_cast<int>(o.minHeight.value_or(0)));
    window->resize(static_cast<int>(o.width), static_cast<int>(o.height));
    if (!o.resizable) window->setFixedSize(window->size());
    if (o.center) {
      QWidget* main = widget("main");
      QScreen* screen = main != nullptr && main->screen() != nullptr ? main->screen() : QGuiApplication::primaryScreen();
      if (screen != nullptr) {
        QRect frame(QPoint(0, 0), window->size());
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
      }
    }
    const std::string label = o.label;
    QObject::connect(window, &QObject::destroyed, [this, label] {
      windows_.erase(label);
      backend_.env.send_event(commands::kWindowDestroyedEvent, json::to_compact(commands::WindowLabel{label}));
    });
    add(label, window);
    window->show();
    if (o.focus) {
      window->raise();
      window->activateWindow();
    }
    return {};
  }

 private:
  struct Entry {
    QPointer<QWidget> widget;
    std::unique_ptr<QtWindowOps> ops;
  };
  bridge::Backend& backend_;
  QWebEngineProfile* profile_;
  std::string origin_;
  std::map<std::string, Entry> windows_;
};

// Ending and restarting from the page: the event loop ends with the page's status, and the run's
// last steps (the window's state kept, the presence cleared, downloads cancelled) follow as after a
// close of the main window.
class QtProcess final : public commands::ProcessControl {
 public:
  void exit(int code) override {
    QMetaObject::invokeMethod(qApp, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
  }
  std::expected<void, std::string> restart() override { return restart_instance([this] { exit(0); }); }
};

// Whether `inner` is `outer` or lies in it (by their names).
bool lies_in(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  const std::filesystem::path a = inner.lexically_normal(), b = outer.lexically_normal();
  auto [in_a, in_b] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return in_b == b.end() || (std::next(in_b) == b.end() && in_b->empty());
}

// The folder where earlier builds kept the view's storage: Qt's own place for a profile named
// `name`, the application's data folder + "QtWebEngine/" + `name`.
std::filesystem::path qt_view_storage(const QString& name) {
  QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.") + QCoreApplication::applicationName();
  return (base + QStringLiteral("/QtWebEngine/") + name).toStdString();
}

// Takes the view storage of earlier builds at `old_storage` out of the way before the profile is made
// (the profile, made under the same name, starts there before it moves to the kept storage, and may
// leave an empty folder of its own), then removes it off the window's thread; unless it is, holds or
// lies in the storage in use.
void remove_old_view_storage(bridge::Backend& backend, const std::filesystem::path& old_storage,
                             const std::filesystem::path& kept_storage) {
  if (old_storage.empty() || backend.blocking == nullptr) return;
  if (lies_in(old_storage, kept_storage) || lies_in(kept_storage, old_storage)) return;
  if (!fs::is_directory(old_storage)) return;
  std::filesystem::path doomed = old_storage;
  doomed += ".removed-" + std::to_string(::getpid());
  std::error_code ec;
  std::filesystem::rename(old_storage, doomed, ec);
  if (ec) {
    std::fprintf(stderr, "[Tarnwick] the view storage of an earlier build was not removed: %s: %s\n",
                 old_storage.c_str(), ec.message().c_str());
    return;
  }
  backend.blocking->run("old-view-storage", [doomed] {
    std::error_code failed;
    std::filesystem::remove_all(doomed, failed);
    if (failed)
      std::fprintf(stderr, "[Tarnwick] the view storage of an earlier build was not removed: %s: %s\n",
                   doomed.c_str(), failed.message().c_str());
  });
}

}  // namespace

int run_windowed(bridge::AppConfig config, const std::vector<std::string>& args, const char* argv0) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // Qt reads its own switches (and Chromium's) from the argument list: it gets none of the user's.
  int qt_argc = 1;
  char* qt_argv[] = {const_cast<char*>(argv0), nullptr};
  QApplication app(qt_argc, qt_argv);
  QCoreApplication::setApplicationName(QString::fromStdString(config.identifier));
  QCoreApplication::setOrganizationName(QString());
  app.setQuitOnLastWindowClosed(false);

  const bridge::WindowConfig win = config.windows.front();
  // The application's default window icon; the main window and the tray take copies of it.
  if (config.default_icon_rgba.size() == 32u * 32u * 4u) {
    QImage icon(config.default_icon_rgba.data(), 32, 32, QImage::Format_RGBA8888);
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon.copy())));
  }

  bridge::BackendOptions options;
  options.post_main = [](std::function<void()> fn) {
    QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
  };
  auto started = bridge::start_backend(std::move(config), std::move(options));
  if (!started) {
    std::fprintf(stderr, "[Tarnwick] building the application failed: %s\n", started.error().c_str());
    return 101;
  }
  bridge::Backend& backend = **started;

  // The view's storage (the page's local storage with what the page keeps across runs, its cookies)
  // lives in the data folder, beside the files the back end keeps. The profile outlives every page
  // shown with it: it is made before the windows and goes after them.
  //
  // Only the page's kept address keeps storage. A run on another port (another program held the kept
  // one) is an origin no later run has: what it stored there, the platform's tokens among it, would
  // lie on disk where no sign-out reaches, so that run's storage ends with it.
  const bool kept_origin = bridge::remembered_page_port(backend.env.folders.data) == bridge::server_port(*backend.server);
  const QString profile_name = QStringLiteral("Tarnwick");
  const std::filesystem::path kept_storage =
      backend.env.folders.data.empty() ? std::filesystem::path() : backend.env.folders.data / "WebView";
  // Earlier builds kept the view's storage in Qt's own folder, under a new origin each run, with the
  // platform's tokens of every run: nothing reads it any more, and it goes.
  if (!kept_storage.empty()) remove_old_view_storage(backend, qt_view_storage(profile_name), kept_storage);
  auto profile = kept_origin ? std::make_unique<QWebEngineProfile>(profile_name) : std::make_unique<QWebEngineProfile>();
  if (kept_origin && !kept_storage.empty())
    profile->setPersistentStoragePath(QString::fromStdString(kept_storage.string()));
  profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);

  // A close request of the main window hides it to the tray while minimize-to-tray is on, and ends
  // the whole application otherwise (other windows, such as the game console, do not keep it).
  std::shared_ptr<TrayHooks> tray;
  MainWindow* main_window = nullptr;
  const std::string main_label = win.label;
  MainWindow window([&tray, &main_window, &main_label, &backend](QCloseEvent* event) {
    if (main_window) save_window_state(*main_window, backend.env.folders, main_label);
    if (tray && tray->hides_on_close() && main_window) {
      event->ignore();
      main_window->hide();
      return;
    }
    discord::clear_discord_presence(discord::global_presence());
    event->accept();
    QCoreApplication::exit(0);
  });
  main_window = &window;
  window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  window.setWindowTitle(QString::fromStdString(win.title));

  const std::string base = bridge::base_url(*backend.server);
  const std::string origin = base.substr(0, base.size() - 1);
  auto* view = make_view(&window, profile.get(), origin, backend.key, win.label);
  auto page_loaded = std::make_shared<bool>(false);
  QObject::connect(view, &QWebEngineView::loadFinished, [page_loaded](bool ok) { *page_loaded = ok; });

  FileDragRelay file_drags(&window, [&backend](const commands::FileDrag& drag) {
    backend.env.send_event(commands::kFileDragEvent, json::to_compact(drag));
  });
  window.setAcceptDrops(true);
  app.installEventFilter(&file_drags);

  auto windows = std::make_shared<QtWindowHost>(backend, profile.get(), origin);
  windows->add(win.label, &window);
  backend.env.windows = windows.get();
  backend.env.window_of = [windows](std::string_view label) { return windows->find(label); };
  bridge::register_plugins(backend, commands::plugin_group::window_commands);
  auto dialogs = make_qt_dialogs(&window);
  backend.env.dialogs = dialogs.get();
  QtProcess process;
  backend.env.process = &process;
  show_with_saved_state(window, backend.env.folders, win.label, static_cast<int>(win.width), static_cast<int>(win.height));
  view->load(QUrl(QString::fromStdString(base + win.url + start_view_query())));

  tray = std::make_shared<TrayHooks>(&window, backend.env.folders);
  WindowSetup steps;
  steps.set_main_window_icon = [&window] {
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) window.setWindowIcon(icon);
  };
  steps.setup_tray = [&tray] { return tray->setup_tray(); };
  setup_app(backend, args, tray, steps);
  // Shown and focused, but a minimized window stays minimized.
  attach_second_starts(backend, [&window] {
    window.show();
    window.raise();
    window.activateWindow();
  });
  start_state_report({&window, [&tray] { return tray->state(); }, [page_loaded] { return *page_loaded; },
                      [windows] { return windows->all(); }});

  start_memory_trim(&window);

  int status = app.exec();
  // Quitting from the tray while the window is shown: its last state is kept too.
  if (window.isVisible()) save_window_state(window, backend.env.folders, main_label);
  on_exit(backend);
  detach_second_starts();
  // Windows still open go before the back end they talk to.
  for (const auto& [label, w] : windows->all())
    if (w != &window) delete w;
  app.removeEventFilter(&file_drags);
  backend.env.windows = nullptr;
  settings::set_shell_hooks(nullptr);
  bridge::stop_backend(backend);
  backend.env.dialogs = nullptr;
  backend.env.process = nullptr;
  return status;
}

}  // namespace tarnwick::shell
