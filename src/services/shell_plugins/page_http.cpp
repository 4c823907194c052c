/*
 * Carries HTTP requests for the page in steps: prepare checks one and registers it under an id,
 * send asks for its head, read_body takes the body piece by piece. A transfer runs on its own
 * thread, started by send; a keepalive request starts in prepare, and one held under a slot waits
 * for send or finish_on_close. The thread and the page's calls meet in the Transfer under its
 * mutex: whichever comes first leaves its data or callback there for the other. The maps and
 * thread counts are guarded by m_.
 */
#include "services/shell_plugins/page_http.hpp"

#include <atomic>
#include <cctype>
#include <deque>
#include <thread>
#include <utility>

#include "core/data_uri.hpp"
#include "core/str_cat.hpp"
#include "core/text.hpp"

namespace tarnwick::shell_plugins {

namespace {

constexpr std::string_view kCancelled = "the request was cancelled";

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    // std::isalnum is undefined for negative values, hence the unsigned copy.
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) continue;
    if (std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool is_header_value(std::string_view s) {
  for (char c : s) {
    // A line break would end the header and let the rest of the value pass as another one. An
    // empty value is allowed.
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

std::string unknown_rid(std::uint64_t rid) { return str_cat("no request with id ", rid, " is open"); }

}  // namespace

// The state of one request, shared by the map, the thread that runs it and the call that looked it
// up, so it outlives its removal from the map.
struct PageHttp::Transfer {
  std::uint64_t rid = 0;
  http::Request request;
  // Atomic because the client watches it through request.cancel without taking the mutex.
  std::atomic<bool> cancelled{false};
  bool keepalive = false;  // runs to its end without the page
  std::string slot;        // held for the close under this slot until it starts

  std::mutex m;
  std::condition_variable room;  // the reader took something, the page claimed it, or it was cancelled
  bool started = false;          // the transfer runs, or ran
  bool claimed = false;          // the page asked for the head
  // Stays true once the head has been handed over, so a later call of answer_head does nothing.
  bool head_known = false;
  std::optional<FetchHead> head;  // kept until the page asks for it
  // Set only while the head is awaited; a head that arrives without a waiter goes into the field
  // above instead.
  std::function<void(HeadResult)> head_waiter;
  std::deque<std::string> chunks;
  // The summed sizes of the chunks, kept in step wherever they are added, taken or cleared.
  std::size_t buffered = 0;
  bool finished = false;
  std::optional<std::string> failure;  // how the body ended, when it broke off
  std::function<void(ChunkResult)> body_waiter;
};

std::string sending_error_text(std::string_view url, std::string_view client_error) {
  // The order of the tests decides when several words occur: "Failed to connect: Connection timed
  // out" is reported as a timeout, not as a refusal. The client's own text follows in brackets.
  const std::string low = text::to_lower(client_error);
  auto has = [&](std::string_view w) { return low.find(w) != std::string::npos; };
  std::string reason;
  if (has("timeout") || has("timed out") || has("no data received")) reason = "operation timed out";
  else if (has("couldn't connect") || has("connection refused") || has("failed to connect")) reason = "connection refused";
  else if (has("resolve")) reason = "dns error: failed to lookup address information";
  else if (has("reset") || has("recv failure") || has("send failure") || has("empty reply")) reason = "connection reset";
  else reason = "connection error";
  return str_cat("error sending request for url (", url, "): ", reason, " (", client_error, ")");
}

http::ClientConfig page_http_client_config() {
  http::ClientConfig c = http::shared_client_config();
  // prepare holds only the given address against the scope; a redirect followed inside the client
  // would lead to one that was never checked.
  c.max_redirects = 0;
  return c;
}

std::shared_ptr<PageHttp> new_page_http() { return std::make_shared<PageHttp>(http::Client(page_http_client_config())); }

PageHttp::PageHttp(http::Client client, PageHttpLimits limits) : client_(std::move(client)), limits_(limits) {}

PageHttp::~PageHttp() {
  std::unique_lock lock(m_);
  for (auto& [rid, t] : transfers_) {
    t->cancelled = true;
    // Taking the transfer's lock before the notification closes the gap between a thread's test of
    // the flag and its sleep, where the wake-up would be lost.
    std::lock_guard tl(t->m);
    t->room.notify_all();
  }
  // The threads use this object's members, so it must outlast them. The wait releases m_, which
  // they need to finish.
  threads_done_.wait(lock, [this] { return threads_ == 0; });
}

std::size_t PageHttp::live_requests() const {
  std::lock_guard lock(m_);
  return transfers_.size();
}

std::shared_ptr<PageHttp::Transfer> PageHttp::find(std::uint64_t rid) const {
  std::lock_guard lock(m_);
  auto it = transfers_.find(rid);
  return it == transfers_.end() ? nullptr : it->second;
}

// Also frees the slot, which would otherwise point to an id no longer in the map. An unknown id is
// harmless, so several paths may forget the same request.
void PageHttp::forget(std::uint64_t rid) {
  std::lock_guard lock(m_);
  transfers_.erase(rid);
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    if (it->second != rid) continue;
    held_.erase(it);
    break;
  }
}

std::expected<std::uint64_t, std::string> PageHttp::prepare(const core::UrlScope& scope, FetchConfig config) {
  if (!is_token(config.method)) return std::unexpected(std::string("the request method is not a valid HTTP method"));
  if (!core::scope_allows(scope, config.url))
    return std::unexpected(str_cat("url not allowed on the configured scope: ", config.url));
  auto t = std::make_shared<Transfer>();
  t->request.method = config.method;
  t->request.url = config.url;
  for (auto& pair : config.headers) {
    if (pair.size() != 2) return std::unexpected(std::string("a request header is not a [name, value] pair"));
    if (!is_token(pair[0])) return std::unexpected(std::string("a request header has an invalid name"));
    if (!is_header_value(pair[1]))
      return std::unexpected(str_cat("the value of the request header ", pair[0], " holds a line break or NUL"));
    t->request.headers.push_back({std::move(pair[0]), std::move(pair[1])});
  }
  if (config.data) {
    auto body = data_uri::base64_decode(*config.data);
    if (!body) return std::unexpected(std::string("the request body is not valid base64"));
    t->request.body = std::move(*body);
  }
  // An empty slot in the Transfer means "not held", so it can't also serve as a name.
  if (config.sendOnClose && config.sendOnClose->empty())
    return std::unexpected(std::string("the slot of a request held for the close is empty"));
  t->slot = config.sendOnClose.value_or("");
  t->keepalive = config.keepalive.value_or(false) || !t->slot.empty();
  // A request that may outlive its page has nobody left to cancel it, so it gets a time limit of
  // its own.
  if (t->keepalive) t->request.total_timeout = limits_.keepalive_timeout;
  {
    std::lock_guard lock(m_);
    if (closing_) return std::unexpected(std::string(kClosingText));
    t->rid = next_rid_++;
    transfers_.emplace(t->rid, t);
    if (!t->slot.empty()) {
      // The slot's earlier request is replaced; it was never sent.
      if (auto old = held_.find(t->slot); old != held_.end()) transfers_.erase(old->second);
      held_[t->slot] = t->rid;
      return t->rid;
    }
    if (!t->keepalive) return t->rid;
    // Set before m_ is released, thus before find can hand the transfer out; a send that follows
    // at once will not start a second thread.
    t->started = true;
    drop_held_like(*t);
  }
  start(t);
  return t->rid;
}

// Called with m_ held. When a request goes out, one held request with the same method, address and
// body is dropped, or the close would send it again. Headers are not compared.
void PageHttp::drop_held_like(const Transfer& t) {
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    auto held = transfers_.find(it->second);
    if (held == transfers_.end()) continue;
    const http::Request& r = held->second->request;
    if (held->second.get() == &t || r.method != t.request.method || r.url != t.request.url || r.body != t.request.body)
      continue;
    transfers_.erase(held);
    held_.erase(it);
    return;
  }
}

void PageHttp::start(std::shared_ptr<Transfer> t) {
  {
    std::lock_guard lock(m_);
    // Counted before the thread exists, so that neither the destructor nor finish_on_close can see
    // zero while a start is under way.
    ++threads_;
    if (t->keepalive) ++keepalive_running_;
  }
  threads_owner_.start([this, t](const threads::Stop&) {
    run(t);
    std::lock_guard lock(m_);
    --threads_;
    // Notified under m_, so the destructor can't wake and destroy the condition variable while
    // this call still uses it.
    threads_done_.notify_all();
  });
}

void PageHttp::send(std::uint64_t rid, std::function<void(HeadResult)> done) {
  auto t = find(rid);
  if (!t) return done(std::unexpected(unknown_rid(rid)));
  std::optional<HeadResult> now;
  bool start_now = false;
  {
    std::lock_guard tl(t->m);
    if (t->claimed) return done(std::unexpected(str_cat("the request with id ", rid, " was already sent")));
    t->claimed = true;
    // Wakes the thread of a finished keepalive request that is waiting to be claimed.
    t->room.notify_all();
    // Three cases: the head is already here, the transfer ended without one, or it is still to
    // come. Only the last moves the callback away, so it is still usable below for the other two.
    if (t->head) now = std::move(*t->head);
    else if (t->finished) now = std::unexpected(t->failure.value_or(std::string(kCancelled)));
    else t->head_waiter = std::move(done);
    start_now = !t->started;
    t->started = true;
  }
  // Done after the transfer's lock is released: the destructor takes m_ first and a transfer's
  // lock second, and the opposite order here could deadlock.
  if (start_now) {
    std::lock_guard lock(m_);
    // A request held for the close goes out now: it holds its slot no longer.
    if (!t->slot.empty()) {
      if (auto it = held_.find(t->slot); it != held_.end() && it->second == rid) held_.erase(it);
    }
    drop_held_like(*t);
  }
  if (start_now) start(t);
  if (now) {
    // A failed request has no body to read, so its id ends here; with a head it stays for
    // read_body.
    if (!now->has_value()) forget(rid);
    done(std::move(*now));
  }
}

namespace {

void answer_head(PageHttp::Transfer& t, const http::Response& head) {
  FetchHead h;
  h.status = head.status;
  h.statusText = std::string(http::reason_phrase(head.status));
  h.url = head.effective_url.empty() ? t.request.url : head.effective_url;
  for (const auto& hd : head.headers) h.headers.push_back({hd.name, hd.value});
  h.rid = t.rid;
  std::function<void(HeadResult)> waiter;
  {
    std::lock_guard tl(t.m);
    // The head callback, each chunk and the end of the run all come through here; the first one to
    // arrive counts.
    if (t.head_known) return;
    t.head_known = true;
    waiter = std::move(t.head_waiter);
    // Not asked for yet (a keepalive request): kept for the page.
    if (!waiter) t.head = std::move(h);
  }
  // Called without the lock, so the callback may go straight on to read_body for this request.
  if (waiter) waiter(std::move(h));
}

}  // namespace

namespace {

// The next piece for the reader: what is buffered, up to the limit, marked last when nothing more
// will come. Called with the transfer's lock held.
BodyChunk take_piece(PageHttp::Transfer& t, std::size_t limit) {
  std::string bytes;
  // The first chunk is taken whatever its size, so a large one can't block the reader. With a
  // limit of 10 and chunks of 4, 5 and 3 bytes, this piece holds 9 and the 3 wait for the next.
  while (!t.chunks.empty() && (bytes.empty() || bytes.size() + t.chunks.front().size() <= limit)) {
    bytes += t.chunks.front();
    t.buffered -= t.chunks.front().size();
    t.chunks.pop_front();
  }
  t.room.notify_all();
  // After a failure the last buffered piece is not marked as done; the next read then gets the
  // error.
  return BodyChunk{data_uri::base64_encode(bytes), t.finished && t.chunks.empty() && !t.failure};
}

}  // namespace

void PageHttp::run(std::shared_ptr<Transfer> t) {
  // The request's callbacks run only inside the send below, while `t` holds the transfer, so they
  // take it by plain pointer: a shared pointer kept in the transfer's own request would keep the
  // transfer, its body and its answer alive for good once the map lets go of it.
  Transfer* const tp = t.get();
  t->request.cancel = &t->cancelled;
  t->request.on_head = [tp](const http::Response& head) { answer_head(*tp, head); };
  t->request.on_chunk = [this, tp](const http::Response& head, std::string_view chunk) {
    Transfer* const t = tp;
    answer_head(*t, head);
    std::function<void(ChunkResult)> waiter;
    BodyChunk piece;
    {
      std::unique_lock tl(t->m);
      // A keepalive answer nobody has asked for is not read further than the buffer.
      const auto unread = [&] { return t->keepalive && !t->claimed; };
      // The limit is tested before the chunk is added, so the buffer can exceed it by one chunk:
      // with a limit of 100 and 90 buffered, 50 more are taken, and the chunk after that waits.
      t->room.wait(tl, [&] { return t->cancelled.load() || t->buffered < limits_.buffered_bytes || unread(); });
      if (t->cancelled || t->buffered >= limits_.buffered_bytes) return false;
      t->chunks.emplace_back(chunk);
      t->buffered += chunk.size();
      if (t->body_waiter) {
        // One read gets one piece: the waiter is taken out under the lock and called after it is
        // released.
        waiter = std::exchange(t->body_waiter, nullptr);
        piece = take_piece(*t, limits_.chunk_bytes);
      }
    }
    if (waiter) waiter(std::move(piece));
    return true;
  };

  auto response = http::send(client_, t->request);

  std::optional<std::string> failure;
  // Cancellation is tested first, so the page gets that reason and not whatever error the
  // interrupted client reports.
  if (t->cancelled) failure = std::string(kCancelled);
  else if (!response) failure = sending_error_text(t->request.url, response.error());
  else if (response->body_error) failure = str_cat("error reading the answer of ", t->request.url, ": ", *response->body_error);

  // Answers the head if no callback has done so yet.
  if (response && !t->cancelled) answer_head(*t, *response);
  std::function<void(HeadResult)> head_waiter;
  std::function<void(ChunkResult)> body_waiter;
  ChunkResult last = BodyChunk{};
  bool claimed = false;
  {
    std::lock_guard tl(t->m);
    t->finished = true;
    t->failure = failure;
    claimed = t->claimed;
    // Without a head the failure belongs to the caller of send; after it, to a reader already
    // waiting. With no reader waiting, the outcome stays in the transfer for the next read_body.
    if (!t->head_known) {
      head_waiter = std::move(t->head_waiter);
    } else if (t->body_waiter) {
      body_waiter = std::exchange(t->body_waiter, nullptr);
      if (failure && t->chunks.empty()) last = std::unexpected(*failure);
      else last = take_piece(*t, limits_.chunk_bytes);
    }
  }
  // The id goes once the page has received the final word. Chunks not yet read keep it alive until
  // read_body empties them.
  if (claimed && (!t->head_known || (body_waiter && (!last || last->done)))) forget(t->rid);
  if (head_waiter) head_waiter(std::unexpected(failure.value_or(std::string(kCancelled))));
  if (body_waiter) body_waiter(std::move(last));
  if (!t->keepalive) return;

  {
    std::lock_guard lock(m_);
    // Lowered before the wait below, so finish_on_close waits for the requests themselves and not
    // for a page to claim their answers.
    --keepalive_running_;
    threads_done_.notify_all();
  }
  // The page that handed the request over may be gone: its answer waits a while, then goes.
  std::unique_lock tl(t->m);
  if (t->room.wait_for(tl, limits_.unclaimed_kept, [&] { return t->claimed || t->cancelled.load(); }) && t->claimed)
    return;
  // Unlocked first because forget takes m_, which comes before a transfer's lock in the
  // destructor.
  tl.unlock();
  forget(t->rid);
}

void PageHttp::finish_on_close(std::chrono::milliseconds wait) {
  std::vector<std::shared_ptr<Transfer>> held;
  {
    std::lock_guard lock(m_);
    // Set under the same lock that collects the held requests, so prepare can't add one that this
    // pass would miss.
    closing_ = true;
    for (const auto& [slot, rid] : held_) {
      if (auto it = transfers_.find(rid); it != transfers_.end()) held.push_back(it->second);
    }
    held_.clear();
  }
  for (auto& t : held) {
    {
      std::lock_guard tl(t->m);
      // A send running at the same time may have started it already; the flag, changed under the
      // transfer's lock, lets only one of the two do so.
      if (t->started) continue;
      t->started = true;
    }
    start(t);
  }
  std::unique_lock lock(m_);
  // Waits at most the given time; transfers still running then are not stopped here.
  threads_done_.wait_for(lock, wait, [this] { return keepalive_running_ == 0; });
}

void PageHttp::read_body(std::uint64_t rid, std::function<void(ChunkResult)> done) {
  auto t = find(rid);
  if (!t) return done(std::unexpected(unknown_rid(rid)));
  ChunkResult answer = BodyChunk{};
  {
    std::lock_guard tl(t->m);
    if (!t->head_known) return done(std::unexpected(str_cat("the answer to request ", rid, " has not arrived")));
    if (t->body_waiter) return done(std::unexpected(str_cat("the body of request ", rid, " is already being read")));
    // Nothing to give yet: the callback is parked, and the thread calls it with the next chunk or
    // at the end. If the page has read everything before the transfer finishes, that last call
    // brings an empty piece marked done.
    if (t->chunks.empty() && !t->finished) {
      t->body_waiter = std::move(done);
      return;
    }
    // Bytes that arrived before a failure are delivered first; the error comes once the buffer is
    // empty.
    if (t->chunks.empty() && t->failure) answer = std::unexpected(*t->failure);
    else answer = take_piece(*t, limits_.chunk_bytes);
  }
  if (!answer || answer->done) forget(rid);
  done(std::move(answer));
}

void PageHttp::cancel(std::uint64_t rid) {
  auto t = find(rid);
  if (!t) return;
  std::function<void(HeadResult)> head_waiter;
  std::function<void(ChunkResult)> body_waiter;
  {
    std::lock_guard tl(t->m);
    t->cancelled = true;
    t->room.notify_all();
    // Taking the waiters out here keeps the thread, which may still be winding down, from
    // answering them a second time.
    head_waiter = std::exchange(t->head_waiter, nullptr);
    body_waiter = std::exchange(t->body_waiter, nullptr);
    t->chunks.clear();
    t->buffered = 0;
  }
  forget(rid);
  if (head_waiter) head_waiter(std::unexpected(std::string(kCancelled)));
  if (body_waiter) body_waiter(std::unexpected(std::string(kCancelled)));
}

}  // namespace tarnwick::shell_plugins
