#pragma once
// Gives the browser process's freed heap memory back to the system now and then.
class QObject;

namespace tarnwick::shell {

// From now on, while `owner` lives.
void start_memory_trim(QObject* owner);

}  // namespace tarnwick::shell
