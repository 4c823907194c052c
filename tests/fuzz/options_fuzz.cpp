// The game's option files in a build's folder, as the launcher edits them: the resource-pack list of
// options.txt and the shader choice in config/iris.properties and optionsshaders.txt. What the
// launcher reads, writes and reads again must come back the same.
#include <filesystem>
#include <string>

#include "fuzz.hpp"
#include "services/profiles/options_files.hpp"

namespace {

namespace stdfs = std::filesystem;
using namespace tarnwick;

void resource_packs(const stdfs::path& profile, std::string_view text) {
  const auto options = profile / "options.txt";
  fuzz::write_bytes(options, text);
  auto list = profiles::read_resource_pack_order(options);
  if (!list) return;
  if (!profiles::write_resource_pack_order(options, *list)) return;
  auto again = profiles::read_resource_pack_order(options);
  fuzz::check(again.has_value() && *again == *list, "options.txt's resource packs change when written back");
}

void shader_choice(const stdfs::path& profile, std::string_view text, bool iris) {
  stdfs::create_directories(profile / "config");
  fuzz::write_bytes(iris ? profile / "config" / "iris.properties" : profile / "optionsshaders.txt", text);
  auto choice = profiles::read_active_shader_pack(profile);
  if (!choice) return;
  if (!profiles::set_active_shader_pack(profile, *choice)) return;
  auto again = profiles::read_active_shader_pack(profile);
  // Shaders switched on with no pack named are written as off: the same thing to the game.
  const profiles::ShaderChoice written{choice->name, choice->enabled && choice->name.has_value()};
  fuzz::check(again.has_value() && *again == written, "the shader choice changes when written back");
}

}  // namespace

TW_FUZZ_TARGET {
  static fuzz::Scratch scratch;
  if (size == 0) return 0;
  // The first byte picks the file; the rest is its text.
  const auto text = fuzz::as_text(data + 1, size - 1);
  const auto& profile = scratch.fresh();
  switch (data[0] % 3) {
    case 0: resource_packs(profile, text); break;
    case 1: shader_choice(profile, text, true); break;
    default: shader_choice(profile, text, false); break;
  }
  if (text::is_valid_utf8(text)) {
    const auto value = profiles::unescape_properties_value(profiles::escape_properties_value(text));
    fuzz::check(value == text, "a properties value changes when escaped and read back");
  }
  return 0;
}
