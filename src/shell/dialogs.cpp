#include "shell/dialogs.hpp"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

namespace tarnwick::shell {
namespace {

using commands::DialogChoice;
using commands::FileDialogRequest;
using commands::MessageDialogRequest;

QString qt_text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Extensions as the page sends them ("png", ".png", "*"); anything that could break the filter's
// own syntax is left out.
QString pattern_of(const std::string& extension) {
  std::string e = extension;
  while (!e.empty() && e.front() == '.') e.erase(0, 1);
  if (e.empty() || e == "*") return QStringLiteral("*");
  for (char c : e)
    if (c == '(' || c == ')' || c == ';' || c == ' ' || c == '/' || c == '\\') return {};
  return QStringLiteral("*.") + qt_text(e);
}

QStringList name_filters(const std::vector<commands::DialogFilter>& filters) {
  QStringList out;
  for (const auto& f : filters) {
    QStringList patterns;
    for (const auto& e : f.extensions)
      if (QString p = pattern_of(e); !p.isEmpty()) patterns << p;
    if (patterns.isEmpty()) continue;
    QString name = qt_text(f.name).remove('(').remove(')').trimmed();
    out << (name.isEmpty() ? patterns.join(' ') : name + " (" + patterns.join(' ') + ")");
  }
  return out;
}

std::string path_text(const QString& path) { return QFile::encodeName(path).toStdString(); }

class QtDialogs final : public commands::DialogHost {
 public:
  explicit QtDialogs(QWidget* parent) : parent_(parent) {}

  void choose_files(FileDialogRequest request, std::function<void(DialogChoice)> done) override {
    QMetaObject::invokeMethod(
        qApp, [this, request = std::move(request), done = std::move(done)]() mutable { open_file_dialog(request, done); },
        Qt::QueuedConnection);
  }

  void ask(MessageDialogRequest request, std::function<void(std::expected<bool, std::string>)> done) override {
    QMetaObject::invokeMethod(
        qApp, [this, request = std::move(request), done = std::move(done)]() mutable { open_message(request, done); },
        Qt::QueuedConnection);
  }

 private:
  void open_file_dialog(const FileDialogRequest& r, std::function<void(DialogChoice)> done) {
    if (busy_) return done(std::unexpected(std::string(commands::kDialogBusyText)));
    busy_ = true;
    auto* d = new QFileDialog(parent_);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowModality(Qt::WindowModal);
    if (!r.title.empty()) d->setWindowTitle(qt_text(r.title));
    switch (r.mode) {
      case FileDialogRequest::Mode::open_file: d->setFileMode(QFileDialog::ExistingFile); break;
      case FileDialogRequest::Mode::open_files: d->setFileMode(QFileDialog::ExistingFiles); break;
      case FileDialogRequest::Mode::open_folder:
        d->setFileMode(QFileDialog::Directory);
        d->setOption(QFileDialog::ShowDirsOnly, true);
        break;
      case FileDialogRequest::Mode::save:
        d->setFileMode(QFileDialog::AnyFile);
        d->setAcceptMode(QFileDialog::AcceptSave);
        break;
    }
    if (r.mode != FileDialogRequest::Mode::open_folder) {
      const QStringList filters = name_filters(r.filters);
      if (!filters.isEmpty()) d->setNameFilters(filters);
      // A saved file gets the first filter's extension when the player typed none.
      if (r.mode == FileDialogRequest::Mode::save && !r.filters.empty() && !r.filters.front().extensions.empty()) {
        const QString p = pattern_of(r.filters.front().extensions.front());
        if (p.startsWith("*.")) d->setDefaultSuffix(p.mid(2));
      }
    }
    if (!r.default_path.empty()) {
      const QString path = QFile::decodeName(QByteArray::fromStdString(r.default_path));
      const QFileInfo info(path);
      if (info.isDir()) {
        d->setDirectory(path);
      } else {
        if (info.dir().exists()) d->setDirectory(info.dir());
        d->selectFile(info.fileName());
      }
    }
    QObject::connect(d, &QFileDialog::finished, d, [this, d, done](int result) {
      busy_ = false;
      if (result != QDialog::Accepted) return done(std::optional<std::vector<std::string>>());
      std::vector<std::string> paths;
      for (const QString& p : d->selectedFiles()) paths.push_back(path_text(p));
      if (paths.empty()) return done(std::optional<std::vector<std::string>>());
      done(std::optional<std::vector<std::string>>(std::move(paths)));
    });
    d->open();
  }

  void open_message(const MessageDialogRequest& r, std::function<void(std::expected<bool, std::string>)> done) {
    if (busy_) return done(std::unexpected(std::string(commands::kDialogBusyText)));
    busy_ = true;
    auto* box = new QMessageBox(parent_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setText(qt_text(r.message));
    box->setWindowTitle(qt_text(r.title.empty() ? std::string("Tarnwick") : r.title));
    box->setIcon(r.kind == "error" ? QMessageBox::Critical : r.kind == "warning" ? QMessageBox::Warning
                                                                                : QMessageBox::Information);
    QPushButton* accept = nullptr;
    using B = MessageDialogRequest::Buttons;
    const bool yes_no = r.buttons == B::yes_no;
    accept = box->addButton(r.accept_label.empty() ? (yes_no ? QMessageBox::tr("Yes") : QMessageBox::tr("OK"))
                                                   : qt_text(r.accept_label),
                            QMessageBox::AcceptRole);
    if (r.buttons != B::ok) {
      QPushButton* reject = box->addButton(
          r.reject_label.empty() ? (yes_no ? QMessageBox::tr("No") : QMessageBox::tr("Cancel")) : qt_text(r.reject_label),
          QMessageBox::RejectRole);
      box->setEscapeButton(reject);
    } else {
      box->setEscapeButton(accept);
    }
    box->setDefaultButton(accept);
    QPointer<QPushButton> accepted(accept);
    QObject::connect(box, &QMessageBox::finished, box, [this, box, accepted, done](int) {
      busy_ = false;
      done(box->clickedButton() != nullptr && box->clickedButton() == accepted.data());
    });
    box->open();
  }

  QWidget* parent_;
  bool busy_ = false;  // touched on the Qt thread only
};

}  // namespace

std::unique_ptr<commands::DialogHost> make_qt_dialogs(QWidget* main_window) {
  return std::make_unique<QtDialogs>(main_window);
}

}  // namespace tarnwick::shell
