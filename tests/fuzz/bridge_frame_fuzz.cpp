// The command socket: a frame as a window sends it (text or binary), the decoding of its
// arguments as the command rows decode them, and the frames written back, which must stay UTF-8
// whatever bytes went in (a browser closes the socket on the first text frame that is not).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/frames.hpp"
#include "commands/args.hpp"
#include "fuzz.hpp"
#include "services/profiles/records.hpp"
#include "services/settings/records.hpp"

namespace {

using namespace tarnwick;

void decode_args(const commands::Call& call) {
  (void)commands::read_arg<std::string>(call, "id");
  (void)commands::read_arg<std::vector<std::string>>(call, "orderedNames");
  (void)commands::read_optional_arg<std::uint32_t>(call, "limit");
  (void)commands::read_optional_arg<bool>(call, "force");
  (void)commands::read_arg<settings::Settings>(call, "settings");
  (void)commands::read_arg<profiles::InstanceConfig>(call, "patch");
}

}  // namespace

TW_FUZZ_TARGET {
  if (size == 0) return 0;
  // The first byte picks the frame kind; the rest is the frame.
  const bool binary = (data[0] & 1) != 0;
  const auto frame = fuzz::as_text(data + 1, size - 1);
  auto read = bridge::read_call_frame(frame, binary);
  std::string answer;
  if (read) {
    decode_args(read->call);
    answer = bridge::answer_frame(read->id_json, true, "");
  } else {
    answer = bridge::answer_frame(read.error().id_json, false, bridge::invalid_frame_text(read.error()));
  }
  fuzz::check(text::is_valid_utf8(answer), "an answer frame is not UTF-8");
  // Any bytes handed to the writers still give UTF-8 frames.
  fuzz::check(text::is_valid_utf8(bridge::answer_frame("1", false, frame)), "an error frame is not UTF-8");
  fuzz::check(text::is_valid_utf8(bridge::answer_frame("1", true, frame)), "an ok frame is not UTF-8");
  fuzz::check(text::is_valid_utf8(bridge::event_frame(frame, frame)), "an event frame is not UTF-8");
  return 0;
}
