#pragma once
// Forge and NeoForge installs: the vanilla base is completed, the installers' expectations met
// (launcher_profiles.json, the client jar, a managed Java), the build's installer fetched and checked
// and run against the game folder, and the version it wrote stored under the requested id.
//
// Progress reaches the game console as "[Forge]" lines (also for NeoForge) and as "download-progress"
// under the requested id for the installer and the client jar.
//
// Version ids: <game>-forge-<forge version> and <game>-neoforge-<NeoForge version>. The id and both
// parts must be plain names before any folder is made from them.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/folders.hpp"
#include "core/process.hpp"
#include "services/downloads/download_file.hpp"
#include "services/install/context.hpp"
#include "services/java/catalogue.hpp"

namespace tarnwick::loaders {

struct ForgeInstallContext {
  // Folders, the HTTP/1.1 client every request of the install uses, the event hub, the retry wait,
  // the metadata and asset origins and the system name.
  install::InstallContext install;
  java::RuntimeSource runtimes;
  std::string forge_mirror;    // the outside mirror's address, also passed to the installer after "--mirror"
  std::string forge_maven;     // the official Forge maven
  std::string neoforge_maven;  // the NeoForge releases repository
  const process::Runner* runner = &process::system_runner();
  // The installer's environment; nothing: the game's (the launcher's without its own variables and secrets).
  std::optional<std::vector<std::string>> environment;
};

// The configured origins, the HTTP/1.1 shared client and real processes.
ForgeInstallContext default_forge_install_context(const Folders& folders, downloads::EventSink events);

// <address>/net/minecraftforge/forge and <address>/net/neoforged/neoforge.
std::string forge_repository_base(std::string_view maven);
std::string neoforge_repository_base(std::string_view maven);
// <base>/<version>/neoforge-<version>-installer.jar; for the first line (47.1.x, 1.20.1 only)
// <address>/net/neoforged/forge/1.20.1-<version>/forge-1.20.1-<version>-installer.jar.
std::string neoforge_installer_url(std::string_view neoforge_maven, std::string_view version);

// The official repository's address of the installer at `installer_url`, whose ".sha1" vouches
// for it whichever host serves it: the same path below the Forge maven or the NeoForge repository
// (known by their folders, or the mirror's address for the Forge maven's). Nothing when the address
// names neither.
std::optional<std::string> official_installer_url(const ForgeInstallContext& ctx, std::string_view installer_url);

// The whole install of `version_id` with the installer at `installer_url`.
std::expected<void, std::string> run_forge_install(const ForgeInstallContext& ctx, std::string_view version_id,
                                                   std::string_view installer_url);

// The command bodies. install_neoforge refuses an id without a NeoForge part with
// "Некорректный id NeoForge версии: {id}".
std::expected<void, std::string> install_forge(const ForgeInstallContext& ctx, std::string_view versionId,
                                               std::string_view installerUrl);
std::expected<void, std::string> install_neoforge(const ForgeInstallContext& ctx, std::string_view versionId);

}  // namespace tarnwick::loaders
