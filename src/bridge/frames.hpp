#pragma once
// The command socket's frames. A page sends calls:
//   text    {"id":N,"cmd":"name","args":{...}}
//   binary  {"id":N,"cmd":"name"} + "\n" + raw bytes     (a bytes payload)
// and receives one answer per call, {"id":N,"ok":VALUE} or {"id":N,"err":"text"}, and events,
// {"event":"name","payload":VALUE}. Every frame written here is valid UTF-8, whatever the bytes
// handed in, because a browser closes the socket on the first text frame that is not.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "commands/call.hpp"

namespace tarnwick::bridge {

// The largest frame a window may send: 16 MiB. The biggest payloads a command takes are texts
// written by the user (a theme's CSS, a settings record or backup); files always travel as paths.
// A larger frame is refused with the WebSocket "message too big" close, and while it is read the
// bridge needs about twice the frame's size.
inline constexpr std::size_t kMaxFrameBytes = 16u * 1024 * 1024;

// A usable call: the id as JSON text (echoed in the answer) and the call with its name and payload.
struct CallFrame {
  std::string id_json;
  commands::Call call;
};

// A frame that is not a usable call. `id_json` is the id to answer with an "err" frame; it is empty
// when the frame has no usable id, and such a frame cannot be answered at all.
struct FrameError {
  std::string id_json;
  std::string reason;
};

// Reads one frame. The id must be a JSON integer, `cmd` a string, `args` (when present) an object;
// a missing `args` is an empty object. A binary frame's header line carries no `args`.
std::expected<CallFrame, FrameError> read_call_frame(std::string_view data, bool binary);

// The "err" text of a frame that is not a usable call.
std::string invalid_frame_text(const FrameError& error);

// {"id":ID,"ok":TEXT} (TEXT is compact JSON, empty for null) or {"id":ID,"err":"TEXT"}.
std::string answer_frame(std::string_view id_json, bool ok, std::string_view text);
// {"event":"EVENT","payload":PAYLOAD} (PAYLOAD is compact JSON, empty for null).
std::string event_frame(std::string_view event, std::string_view payload_json);

}  // namespace tarnwick::bridge
