/*
 * Sends the skin commands' requests and decodes what comes back. At the core is
 * fetch_texture_bytes, which holds the retry rules; the Mojang texture and session profile fetches
 * go through it. The Context passed along carries addresses, wait, log, stop flag and time limit,
 * and texture_get copies the last two into each request. No state is kept between calls.
 */
#include "services/skins/fetch.hpp"

#include <cstdio>
#include <thread>

#include "core/blocking.hpp"
#include "core/data_uri.hpp"
#include "core/http.hpp"
#include "core/service_urls.hpp"
#include "core/text.hpp"

namespace tarnwick::skins {

Endpoints default_endpoints() {
  using services::Service;
  using services::service_url;
  // Filled by position, and each field is a string, so a swapped pair would still compile; keep
  // the order of the Endpoints fields.
  return {service_url(Service::game_services), service_url(Service::game_session),
          service_url(Service::game_legacy_api), service_url(Service::skin_render),
          service_url(Service::ely_skins),       service_url(Service::optifine_capes)};
}

Context default_context() {
  return {default_endpoints(), [](std::chrono::milliseconds d) {
            blocking::note_blocking_call("sleep");
            std::this_thread::sleep_for(d);
          },
          [](std::string_view line) {
            // Text and line break go out in one write, so lines from several threads do not mix.
            std::string out(line);
            out += '\n';
            std::fwrite(out.data(), 1, out.size(), stderr);
            std::fflush(stderr);
          }};
}

void log_line(const Context& ctx, std::string_view line) {
  // Calling an empty function object would throw, so a context without a sink just drops the line.
  if (ctx.log) ctx.log(line);
}

http::Client texture_client(std::string_view user_agent) {
  http::ClientConfig config;
  config.user_agent = std::string(user_agent);
  // The launcher's usual limits keep a dead server from holding a command's task forever.
  const http::ClientConfig shared = http::shared_client_config();
  config.total_timeout = shared.total_timeout;
  config.connect_timeout = shared.connect_timeout;
  return http::Client(config);
}

http::Request texture_get(const Context& ctx, std::string url) {
  http::Request r = http::get(std::move(url));
  r.cancel = ctx.stop;
  r.total_timeout = ctx.request_limit;
  return r;
}

// Without a flag the context never counts as stopped.
bool stopped(const Context& ctx) { return ctx.stop != nullptr && ctx.stop->load(); }

std::expected<std::string, std::string> fetch_texture_bytes(const Context& ctx, std::string_view url,
                                                            std::string_view label, std::uint32_t attempts) {
  const http::Client client = texture_client(kGameUserAgent);

  // This text is returned as it stands when attempts is 0 or a stop comes before the first
  // request.
  std::string last_error = text::fill("{} request failed", label);
  for (std::uint32_t attempt = 0; attempt < attempts; ++attempt) {
    // With 3 attempts the waits are 450 and 900 ms, 1350 in all. The stop flag is read after the
    // wait, so a stop raised meanwhile starts no further request.
    if (attempt > 0 && ctx.sleep) ctx.sleep(std::chrono::milliseconds(450) * attempt);
    if (stopped(ctx)) break;
    auto resp = http::send(client, texture_get(ctx, std::string(url)));
    if (!resp) {
      last_error = text::fill("{} request failed: {}", label, resp.error());
      continue;
    }
    const int status = resp->status;
    if (status == 204 || status == 404) return std::unexpected(text::fill("{} unavailable: HTTP {}", label, http::status_text(status)));
    if (!resp->success()) {
      last_error = text::fill("{} bad response: HTTP {}", label, http::status_text(status));
      if (status == 429 || status == 502 || status == 503 || status == 504) continue;
      return std::unexpected(last_error);
    }
    // A body error after a good status ends the call at once, without another attempt.
    if (resp->body_error) return std::unexpected(text::fill("Failed to read {} body: {}", label, *resp->body_error));
    return std::move(resp->body);
  }
  return std::unexpected(last_error);
}

std::expected<std::string, std::string> fetch_mojang_texture(const Context& ctx, std::string_view url,
                                                             std::string_view kind) {
  return fetch_texture_bytes(ctx, url, text::fill("Mojang {}", kind), 3);
}

std::expected<std::string, std::string> parse_mc_uuid(std::string_view raw) {
  std::string out;
  for (char c : text::trim(raw))
    if (c != '-') out += c;
  out = text::ascii_lower(out);
  // Hyphens were dropped wherever they stood, so a 36-character id with its 4 hyphens comes down
  // to the 32 digits wanted here.
  const bool hex = out.size() == 32 && out.find_first_not_of("0123456789abcdef") == std::string::npos;
  if (!hex) return std::unexpected(std::string("Invalid Minecraft UUID"));
  return out;
}

std::expected<McTexturesPayload, std::string> fetch_session_textures(const Context& ctx, std::string_view uuid) {
  // Only a checked id goes into the address; a bad one fails before any request.
  auto id = parse_mc_uuid(uuid);
  if (!id) return std::unexpected(id.error());
  auto body = fetch_texture_bytes(ctx, ctx.at.game_session + "/session/minecraft/profile/" + *id, "Mojang profile", 3);
  if (!body) return std::unexpected(body.error());
  auto profile = json::from_text<McSessionProfile>(*body);
  if (!profile) return std::unexpected("Failed to parse Mojang profile: " + profile.error());
  const McSessionProperty* textures = nullptr;
  for (const McSessionProperty& p : profile->properties) {
    if (p.name == "textures") {
      textures = &p;
      break;
    }
  }
  if (!textures) return std::unexpected(std::string("Mojang profile has no textures"));
  // The property's value is JSON wrapped in base64, so the profile takes two parses: the outer
  // record, then this inner one.
  auto decoded = data_uri::base64_decode(textures->value);
  if (!decoded) return std::unexpected("Failed to decode Mojang textures: " + decoded.error());
  auto payload = json::from_text<McTexturesPayload>(*decoded);
  if (!payload) return std::unexpected("Failed to parse Mojang textures JSON: " + payload.error());
  return std::move(*payload);
}

std::string texture_data_url(std::string_view bytes) { return data_uri::from_bytes("image/png", bytes); }

}  // namespace tarnwick::skins
