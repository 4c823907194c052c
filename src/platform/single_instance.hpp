#pragma once
// One running launcher per user. The first start listens on a local socket keyed by the application
// identifier; a later start hands it its arguments and working folder and then ends. The first
// instance holds an exclusive lock beside the socket for its whole life, so a socket file that a
// crashed instance left behind is recognised (nobody holds the lock) and replaced.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/folders.hpp"

namespace tarnwick::platform::single_instance {

// The folder for the socket: $XDG_RUNTIME_DIR when it is set to an absolute folder of this user, else
// "/tmp/tarnwick-<uid>", created with mode 0700 and refused when another user owns it or it is open
// to others. When neither can be used (another account took the name in /tmp, say) and `own_folder`
// is given, "<own_folder>/run", made the same way inside a folder the player owns.
std::expected<std::filesystem::path, std::string> runtime_dir(const std::filesystem::path& own_folder = {});

// "<runtime_dir>/<app_id>.sock".
std::expected<std::filesystem::path, std::string> socket_path(std::string_view app_id = application_identifier,
                                                             const std::filesystem::path& own_folder = {});

// What a second start sends: its whole argument list (the program path first) and its working folder.
struct Message {
  std::vector<std::string> argv;
  std::string cwd;
};

// Wire form: a u32 (little endian) count of texts, then each text as a u32 length and its bytes; the
// argument texts first, the working folder last. Texts are bytes, so arguments that are not UTF-8
// arrive unchanged.
std::string encode_message(const Message& m);
std::expected<Message, std::string> decode_message(std::string_view bytes);

// Called on the listener's own thread for every second start, in arrival order. The shell moves the
// work to its main thread.
using Handler = std::function<void(Message)>;

// The listening side. Destroying it stops the listener, removes the socket and releases the lock.
class Server {
 public:
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  struct State;
  explicit Server(std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

struct Outcome {
  std::unique_ptr<Server> server;  // set when this process is the first instance
  bool forwarded = false;          // true when `own` went to the running instance: exit with 0
};

// Becomes the first instance (listening at `socket`) or forwards `own` to the running one and
// waits for its acknowledgement. Fails when the socket cannot be made, or when the running instance
// (a live process holding the lock) does not take the arguments within a minute; `own` is sent at
// most once.
std::expected<Outcome, std::string> acquire(const std::filesystem::path& socket, const Message& own,
                                            Handler on_message);

// Whether some process holds the lock beside `socket` (a running first instance). Not meaningful
// in the process that holds it.
bool held(const std::filesystem::path& socket);

// Hands `own` to the launcher listening at `socket` and waits for its acknowledgement, as `acquire`
// does, without ever becoming the instance itself.
std::expected<void, std::string> forward_to(const std::filesystem::path& socket, const Message& own);

// The running launcher's hold on its data folder: "<data>/instance.lock", locked for the process's
// life, naming the socket it listens at. Two starts that do not meet at one socket (each with a
// runtime folder of its own) still meet here. Destroying it releases the folder.
class DataFolderLock {
 public:
  explicit DataFolderLock(int fd) : fd_(fd) {}
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

 private:
  int fd_;
};

struct DataFolderClaim {
  std::unique_ptr<DataFolderLock> lock;  // set when this process now holds the data folder
  // Otherwise a live launcher holds it: the socket it named (nothing when it named none in time).
  std::optional<std::filesystem::path> holder_socket;
};

// Takes the data folder (created when missing) for this process, naming `socket` in its lock file.
// Fails when the lock file cannot be made or locked.
std::expected<DataFolderClaim, std::string> claim_data_folder(const std::filesystem::path& data_dir,
                                                              const std::filesystem::path& socket);

}  // namespace tarnwick::platform::single_instance
