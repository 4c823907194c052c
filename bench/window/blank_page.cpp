// A blank Qt WebEngine page in a 1280x720 window: the yardstick the window memory benchmark sets the
// launcher's window against. Qt (and Chromium) read their switches from the arguments, so the
// benchmark can start it with the launcher's own engine switches as well as with none.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QWebEngineView view;
  view.resize(1280, 720);
  view.setWindowTitle(QStringLiteral("blank"));
  view.load(QUrl(QStringLiteral("about:blank")));
  view.show();
  return app.exec();
}
