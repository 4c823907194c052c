/*
 * Builds the activity shown on a user's Discord profile and sends it over the local IPC socket.
 * The queueing functions append calls to a deque in `Presence`, and a posted task pops them one at
 * a time and runs the update or clear. An update connects if the client slot is empty, sends the
 * activity, and keeps the client for the next one. Two locks split the state: `mutex` covers the
 * client during socket work, `queue_mutex` covers only the deque and its `draining` flag.
 */
#include "services/discord/presence.hpp"

#include <boost/asio/post.hpp>

#include <chrono>
#include <memory>
#include <cstdlib>

#include "core/dotenv.hpp"
#include "core/text.hpp"

#ifndef TARNWICK_DISCORD_APPLICATION_ID
#define TARNWICK_DISCORD_APPLICATION_ID "1350784912437286962"
#endif
#ifndef TARNWICK_TELEGRAM_URL
#define TARNWICK_TELEGRAM_URL "https://t.me/tarnwick"
#endif
#ifndef TARNWICK_SITE_URL
#define TARNWICK_SITE_URL "https://tarnwick.net"
#endif

namespace tarnwick::discord {

namespace {

constexpr std::size_t max_text_chars = 128;
constexpr std::string_view brand = "Tarnwick";

std::optional<std::string> env_text(const char* name) {
  auto v = dotenv::get_env(name);
  if (!v || !text::is_valid_utf8(*v)) return std::nullopt;
  return v;
}

// Fills the client slot only on success; on failure `p.client` stays as it was. The caller must
// hold `p.mutex`.
bool connect_discord_ipc(Presence& p, const std::string& id) {
  const auto candidates = p.candidates ? p.candidates() : ipc_socket_candidates();
  auto client = IpcClient::connect(id, candidates, p.timeouts);
  if (!client) return false;
  p.client = std::move(*client);  // an old client's socket closes here
  return true;
}

}  // namespace

std::string_view default_application_id() { return TARNWICK_DISCORD_APPLICATION_ID; }
std::string_view telegram_url() { return TARNWICK_TELEGRAM_URL; }
std::string_view site_url() { return TARNWICK_SITE_URL; }

Presence& global_presence() {
  static Presence presence;
  return presence;
}

// The built-in id stands in only when `env_text` gives nothing. A value that is blank after
// trimming is not replaced by it, which is how presence gets turned off.
std::optional<std::string> application_id() {
  const std::string raw = env_text("DISCORD_APPLICATION_ID").value_or(std::string(default_application_id()));
  std::string id(text::trim(raw));
  if (id.empty()) return std::nullopt;
  return id;
}

std::string small_image_key() {
  if (auto v = env_text("DISCORD_RPC_SMALL_IMAGE_KEY"); v && !text::is_blank(*v)) return std::string(text::trim(*v));
  return "logo";
}

std::string large_image_key(std::string_view tab) {
  const std::string_view t = text::trim(tab);
  if (t.empty()) return "play";
  for (std::string_view known : {"play", "mods", "rooms", "friends", "settings", "modpacks", "accounts"})
    if (t == known) return std::string(known);
  return "launcher";
}

std::string clip_discord_text(std::string_view s) {
  s = text::trim(s);
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Cutting only at a first byte keeps multi-byte characters whole: of 129 two-byte characters,
    // the loop stops at i = 256 and returns 256 bytes, exactly 128 characters.
    if ((b & 0xC0) != 0x80) {  // the first byte of a character (or a stray byte)
      if (chars == max_text_chars) return std::string(s.substr(0, i));
      ++chars;
    }
  }
  return std::string(s);
}

std::uint64_t unix_time_millis() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

nlohmann::json build_discord_activity(Presence& p, std::string_view details, const std::optional<std::string>& state,
                                      std::string_view tab) {
  // A resend after a reconnect, or an update after a clear, reuses this start time, so the elapsed
  // time does not restart.
  std::call_once(p.start_once, [&] { p.start_time_ms = unix_time_millis(); });
  nlohmann::json activity = {
      {"details", std::string(details)},
      {"timestamps", {{"start", p.start_time_ms}}},
      {"assets",
       {{"large_image", large_image_key(tab)},
        {"large_text", brand},
        {"small_image", small_image_key()},
        {"small_text", brand}}},
      {"buttons",
       nlohmann::json::array({{{"label", "Telegram"}, {"url", telegram_url()}}, {{"label", "Site"}, {"url", site_url()}}})},
  };
  if (state) activity["state"] = *state;
  return activity;
}

void update_discord_presence(Presence& p, std::string_view details, std::optional<std::string_view> state,
                             std::optional<std::string_view> tab) {
  const auto id = application_id();
  if (!id) return;
  const std::string clipped_details = clip_discord_text(details);
  std::optional<std::string> clipped_state;
  if (state) {
    clipped_state = clip_discord_text(*state);
    // A blank state becomes an absent one, so the activity carries no `state` key instead of an
    // empty string.
    if (clipped_state->empty()) clipped_state.reset();
  }
  std::string tab_text = tab ? std::string(text::trim(*tab)) : std::string();
  if (tab_text.empty()) tab_text = "play";

  std::lock_guard lock(p.mutex);
  // The id matters only when connecting; a client already in the slot keeps the id it was
  // connected with.
  if (!p.client && !connect_discord_ipc(p, *id)) return;
  if (p.client->set_activity(build_discord_activity(p, clipped_details, clipped_state, tab_text))) return;
  // Discord went away (or was restarted): one fresh connection and one more try.
  [[maybe_unused]] auto closed = p.client->close();
  // Emptied before reconnecting, so if that fails the next update finds no client and tries to
  // connect again.
  p.client.reset();
  if (!connect_discord_ipc(p, *id)) return;
  [[maybe_unused]] auto again = p.client->set_activity(build_discord_activity(p, clipped_details, clipped_state, tab_text));
}

void clear_discord_presence(Presence& p) {
  std::lock_guard lock(p.mutex);
  std::optional<IpcClient> client = std::move(p.client);
  // Moving from an optional leaves it engaged, so without this reset the next update would use a
  // moved-from client.
  p.client.reset();
  if (!client) return;
  [[maybe_unused]] auto cleared = client->clear_activity();
  [[maybe_unused]] auto closed = client->close();
}

namespace {

// The task that works the queue. One that is dropped unrun (its runtime stopped) lets the next call
// start another.
struct DrainTicket {
  Presence* p;
  bool ran = false;
  // Only the flag is reset here; calls still queued stay in the deque and run with the next task
  // posted.
  ~DrainTicket() {
    if (ran) return;
    std::lock_guard lock(p->queue_mutex);
    p->draining = false;
  }
};

void queue_call(Presence& p, const boost::asio::any_io_executor& tasks, std::function<void()> call) {
  {
    std::lock_guard lock(p.queue_mutex);
    p.queue.push_back(std::move(call));
    // The push and this test share one lock with the task's empty check, so a call is either seen
    // by the running task or starts a new one.
    if (p.draining) return;
    p.draining = true;
  }
  // The task holds `p` by reference, so `p` must outlive it. The shared ticket gives copies of the
  // handler one `ran` flag.
  boost::asio::post(tasks, [&p, ticket = std::make_shared<DrainTicket>(&p)] {
    ticket->ran = true;
    for (;;) {
      std::function<void()> next;
      {
        std::lock_guard lock(p.queue_mutex);
        if (p.queue.empty()) {
          p.draining = false;
          return;
        }
        next = std::move(p.queue.front());
        p.queue.pop_front();
      }
      // Runs without `queue_mutex`, so callers can keep queueing during slow socket work.
      next();
    }
  });
}

}  // namespace

void queue_discord_presence_update(Presence& p, const boost::asio::any_io_executor& tasks, std::string_view details,
                                   std::optional<std::string_view> state, std::optional<std::string_view> tab) {
  // The views may dangle once the caller returns, so the queued call owns copies of the text.
  auto own = [](std::optional<std::string_view> v) { return v ? std::optional<std::string>(*v) : std::nullopt; };
  queue_call(p, tasks, [&p, details = std::string(details), state = own(state), tab = own(tab)] {
    update_discord_presence(p, details, text::as_view(state), text::as_view(tab));
  });
}

void queue_discord_presence_clear(Presence& p, const boost::asio::any_io_executor& tasks) {
  queue_call(p, tasks, [&p] { clear_discord_presence(p); });
}

}  // namespace tarnwick::discord
