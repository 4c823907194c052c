#pragma once
// A small client of Discord's local RPC socket: connect with the handshake, set or clear the
// activity, close. Frames are an op code (u32, little endian), a length (u32, little endian) and that
// many bytes of JSON.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarnwick::discord {

enum class Op : std::uint32_t { handshake = 0, frame = 1, close = 2, ping = 3, pong = 4 };

struct Frame {
  Op op = Op::frame;
  std::string payload;
};

std::string encode_frame(Op op, std::string_view payload);

// Frames larger than this are refused rather than buffered.
inline constexpr std::uint32_t max_frame_bytes = 1u << 20;

// Where a running Discord listens: "discord-ipc-0" to "discord-ipc-9" in the user's runtime and
// temporary folders (platform::runtime_folders, each once, in that order), also inside the Flatpak and
// Snap sub-folders.
std::vector<std::filesystem::path> ipc_socket_candidates();

struct Timeouts {
  std::chrono::milliseconds connect{200};  // per candidate socket
  std::chrono::milliseconds reply{1000};   // handshake answer and command answers
};

class IpcClient {
 public:
  // Connects to the first candidate that accepts and answers the handshake for `client_id` with READY.
  static std::expected<IpcClient, std::string> connect(std::string_view client_id,
                                                       std::span<const std::filesystem::path> candidates,
                                                       Timeouts timeouts = {});
  IpcClient(IpcClient&& other) noexcept;
  IpcClient& operator=(IpcClient&& other) noexcept;
  ~IpcClient();

  // SET_ACTIVITY with this process's id and `activity` (null clears it). Fails when the socket is
  // closed or Discord answers with an error; an answer that does not come in time counts as sent.
  std::expected<void, std::string> set_activity(const nlohmann::json& activity);
  std::expected<void, std::string> clear_activity() { return set_activity(nullptr); }
  // Sends the close frame and shuts the socket; later calls fail.
  std::expected<void, std::string> close();

 private:
  IpcClient(int fd, Timeouts timeouts) : fd_(fd), timeouts_(timeouts) {}
  std::expected<void, std::string> send(Op op, const nlohmann::json& body);
  // The next frame; nothing when none came in time.
  std::expected<std::optional<Frame>, std::string> receive();
  int fd_ = -1;
  Timeouts timeouts_;
};

}  // namespace tarnwick::discord
