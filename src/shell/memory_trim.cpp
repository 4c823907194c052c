#include "shell/memory_trim.hpp"

#include <malloc.h>

#include <QObject>
#include <QTimer>

namespace tarnwick::shell {

// The browser process (Qt's and Chromium's browser side, the in-process GPU and network services,
// and the back end) frees most of what a screen change, a page of pictures or a game's console
// allocated, but the allocator keeps the freed pages: after a session they are a hundred MiB and
// more of the window's memory. Trimming every arena gives them back; it only touches free memory.
void start_memory_trim(QObject* owner) {
  auto* timer = new QTimer(owner);
  timer->setTimerType(Qt::VeryCoarseTimer);
  QObject::connect(timer, &QTimer::timeout, [] { ::malloc_trim(0); });
  timer->start(20'000);
}

}  // namespace tarnwick::shell
