#pragma once
// Threads that must never wait. The task pool runs coroutines and the LAN bridge's strands, and one
// of its threads held by a request or a sleep stalls every tunnel and every task queued behind it.
// Its threads mark themselves; every primitive that waits (an HTTP request, a retry sleep, waiting
// for a child process) notes the call, and a call noted on a marked thread is reported.
//
//   blocking::mark_thread_never_blocks();        // a task-pool thread, once as it starts
//   blocking::note_blocking_call("http request"); // inside a primitive that waits
#include <functional>
#include <string_view>

namespace tarnwick::blocking {

void mark_thread_never_blocks() noexcept;
bool thread_never_blocks() noexcept;

// Reports `what` when the calling thread must never block; otherwise does nothing.
void note_blocking_call(std::string_view what);

// Where reports go. The default writes one line on standard error per kind of call; tests install
// their own to fail on any report. Returns the handler it replaced.
using Report = std::function<void(std::string_view what)>;
Report set_blocking_report(Report report);

}  // namespace tarnwick::blocking
