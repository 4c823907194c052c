// Test helper for the real window under Xvfb: waits until a screen pixel has the expected colour,
// then saves a screenshot of the whole screen.
//   grab_screen X Y RRGGBB TIMEOUT_SECONDS OUT.png     exit 0 when the colour appeared, 1 otherwise
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: grab_screen X Y RRGGBB TIMEOUT OUT.png\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  const int x = std::atoi(argv[1]);
  const int y = std::atoi(argv[2]);
  const QColor want(QString("#") + argv[3]);
  const int timeout_ms = std::atoi(argv[4]) * 1000;
  QElapsedTimer timer;
  timer.start();
  QImage shot;
  bool seen = false;
  while (timer.elapsed() < timeout_ms) {
    shot = app.primaryScreen()->grabWindow(0).toImage();
    if (!shot.isNull() && x < shot.width() && y < shot.height()) {
      QColor got = shot.pixelColor(x, y);
      if (std::abs(got.red() - want.red()) <= 8 && std::abs(got.green() - want.green()) <= 8 &&
          std::abs(got.blue() - want.blue()) <= 8) {
        seen = true;
        break;
      }
    }
    QThread::msleep(250);
  }
  if (!shot.isNull()) shot.save(QString::fromLocal8Bit(argv[5]));
  if (!seen && !shot.isNull() && x < shot.width() && y < shot.height()) {
    std::fprintf(stderr, "pixel %d,%d is %s, expected %s\n", x, y, qPrintable(shot.pixelColor(x, y).name()),
                 qPrintable(want.name()));
  }
  return seen ? 0 : 1;
}
