/*
 * Turns a build's folder into a .mrpack or .zip archive, or previews what such an archive would
 * hold. Both paths collect the chosen files and, for mrpack, split them into downloads listed in
 * modrinth.index.json and overrides copied into the archive. The export writes to a hidden .part
 * file beside the target and renames it only once the archive is finished, so a failed or stopped
 * export leaves no half-written target. The process-wide LiveParts set and the process id in each
 * .part name let a sweep remove leftovers without taking archives still being written.
 */
#include "services/export/archive.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/fs_faults.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"
#include "core/zip_stream_writer.hpp"
#include "services/profiles/config_store.hpp"
#include "services/settings/folders.hpp"

namespace tarnwick::exporting {
namespace stdfs = std::filesystem;

namespace {


std::expected<stdfs::path, std::string> profile_folder(const Folders& folders, std::string_view id) {
  auto dir = settings::resolve_profile_dir(folders, id);
  if (!dir) return dir;
  std::error_code ec;
  const auto st = stdfs::status(*dir, ec);
  if (ec || !stdfs::exists(st)) return std::unexpected(std::string(folder_not_found_error));
  return dir;
}

// Shared by preview and export, so the same selection, ignores and format go through the same
// filter. The format matters because it decides the ignore patterns.
std::expected<std::vector<ExportFile>, std::string> chosen_files(const stdfs::path& dir,
                                                                const std::vector<std::string>& selected,
                                                                const std::vector<std::string>& ignores,
                                                                ExportFormat format) {
  return collect_export_files(dir, selected, export_ignore_patterns(ignores, format));
}

// A file that cannot be read closes itself.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The text of a failure of the archive itself.
std::string archive_error_text(const std::string& text, std::error_code sys) {
  // A full disk gets its own text whichever writer call ran into it; other failures keep the
  // writer's text.
  if (sys == std::errc::no_space_on_device) return std::string(disk_full_error);
  return text;
}

// The temporary archives of the exports running in this process.
struct LiveParts {
  std::mutex mutex;
  std::set<stdfs::path> paths;
};

// Created on first use, which C++ makes thread-safe. The paths set may be touched only while the
// mutex is held.
LiveParts& live_parts() {
  static LiveParts parts;
  return parts;
}

// Removes the temporary archive unless it has been renamed; while it lives, no sweep takes it.
struct TempArchive {
  stdfs::path path;
  bool keep = false;
  void own(stdfs::path p) {
    path = std::move(p);
    std::lock_guard lock(live_parts().mutex);
    live_parts().paths.insert(path);
  }
  ~TempArchive() {
    // An empty path means own was never called. After a rename, keep is set and only the
    // registration is left to undo; otherwise the file is removed first and unregistered second.
    if (path.empty()) return;
    if (!keep) {
      std::error_code ec;
      stdfs::remove(path, ec);
    }
    std::lock_guard lock(live_parts().mutex);
    live_parts().paths.erase(path);
  }
};

bool alnum_run(std::string_view s, std::size_t n) {
  return s.size() == n && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

// The process id of a temporary archive's name, 0 for the form without one; none for a name that is
// not a temporary archive's.
std::optional<long> part_owner(std::string_view name) {
  // Reads names of the form that export_build makes: ".a.zip.123-AbCd1234.part" loses its suffix,
  // the text after the last dot is "123-AbCd1234", and the digits before the dash give 123.
  // ".a.zip.AbCd1234.part" has no process id and gives 0.
  if (!name.starts_with('.') || !name.ends_with(".part")) return std::nullopt;
  name.remove_suffix(5);
  const std::size_t dot = name.rfind('.');
  // The dot found must not be the leading one, so ".AbCd1234.part", which has no target name in
  // it, is refused.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view tag = name.substr(dot + 1);
  if (alnum_run(tag, 8)) return 0;
  const std::size_t dash = tag.find('-');
  if (dash == std::string_view::npos || dash == 0 || !alnum_run(tag.substr(dash + 1), 8)) return std::nullopt;
  long pid = 0;
  for (char c : tag.substr(0, dash)) {
    if (c < '0' || c > '9' || pid > 1'000'000'000) return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// Signal 0 sends nothing and only asks whether the process exists. EPERM means that it exists but
// belongs to another user, so it counts as alive.
bool process_alive(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

// A skipped file is listed in the result and the export goes on; archive_failed ends it.
enum class CopyOutcome { copied, skipped, archive_failed };

}  // namespace

void sweep_stale_parts(const stdfs::path& folder) {
  std::error_code ec;
  stdfs::directory_iterator it(folder.empty() ? stdfs::path(".") : folder, ec);
  if (ec) return;
  // A leftover can carry this process's own id when the system has reused the number, so such
  // files are not spared by id but checked against the live set below.
  const long self = static_cast<long>(::getpid());
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const std::optional<long> owner = part_owner(it->path().filename().native());
    if (!owner) continue;
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec) || it->is_symlink(type_ec)) continue;
    // Another running process may still be writing its archive. Names without an id (0) give no
    // such hint and go on to the live set check.
    if (*owner != 0 && *owner != self && process_alive(*owner)) continue;
    // The lock is held over both the lookup and the removal, so no export of this process can
    // register the path between the two.
    std::lock_guard lock(live_parts().mutex);
    if (live_parts().paths.contains(it->path())) continue;
    std::error_code removed;
    stdfs::remove(it->path(), removed);
  }
}

// A missing or unknown format means mrpack here, whereas build_format falls back to zip: "tar"
// previews as mrpack but builds as zip. Case and outer spaces do not matter in either.
ExportFormat preview_format(const std::optional<std::string>& format) {
  if (format && text::ascii_lower(text::trim(*format)) == "zip") return ExportFormat::zip;
  return ExportFormat::mrpack;
}

ExportFormat build_format(std::string_view format) {
  return text::ascii_lower(text::trim(format)) == "mrpack" ? ExportFormat::mrpack : ExportFormat::zip;
}

// A config that cannot be read is not an error: the build's id then stands in for its name, and
// the index lists no dependencies.
std::optional<profiles::InstanceConfig> read_build_config(const stdfs::path& folder) {
  auto config = profiles::read_instance_config(folder / "config.json");
  if (!config) return std::nullopt;
  return std::move(*config);
}

std::expected<stdfs::path, std::string> export_output_path(ExportFormat format,
                                                           const std::optional<std::string>& out_path,
                                                           std::string_view id,
                                                           const std::optional<profiles::InstanceConfig>& config,
                                                           const platform::UserFolders& user_folders) {
  // A given path is used exactly as it is, without adding or checking an extension.
  if (out_path) return stdfs::path(*out_path);
  const std::optional<stdfs::path>& folder = user_folders.downloads ? user_folders.downloads : user_folders.desktop;
  if (!folder) return std::unexpected(std::string(no_output_dir_error));
  // Characters that file names cannot hold on some systems become "_": name "My:Pack" with id
  // "abc" gives "My_Pack-abc.mrpack".
  std::string base = config ? config->name : std::string(id);
  for (char& c : base)
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  return *folder / (base + "-" + std::string(id) + (format == ExportFormat::mrpack ? ".mrpack" : ".zip"));
}

std::expected<std::string, std::string> build_mrpack_index(std::string_view id,
                                                           const std::optional<profiles::InstanceConfig>& config,
                                                           const std::vector<ExportDownload>& downloads) {
  // dump throws on strings that are not valid UTF-8, which names and paths may contain; the
  // exception becomes an ordinary error here.
  try {
    nlohmann::json deps = nlohmann::json::object();
    if (config) {
      if (!config->game_version.empty()) deps["minecraft"] = config->game_version;
      const std::string loader = text::to_lower(config->loader);
      std::string key;
      // The config's loader names are mapped to the keys used in the index, for example "Fabric"
      // to "fabric-loader". An unknown loader adds no key, and a known one with a missing or blank
      // version gets "*".
      if (loader == "forge") key = "forge";
      else if (loader == "neoforge" || loader == "neo-forge") key = "neoforge";
      else if (loader == "fabric") key = "fabric-loader";
      else if (loader == "quilt") key = "quilt-loader";
      if (!key.empty()) {
        const std::string_view v = config->loader_version ? text::trim(*config->loader_version) : std::string_view();
        deps[key] = v.empty() ? std::string("*") : std::string(v);
      }
    }
    nlohmann::json files = nlohmann::json::array();
    for (const ExportDownload& d : downloads) {
      files.push_back({
          {"downloads", d.downloads},
          {"env", {{"client", "required"}, {"server", "required"}}},
          {"fileSize", d.file_size},
          {"hashes", {{"sha1", d.sha1}, {"sha512", d.sha512}}},
          {"path", d.index_path},
      });
    }
    nlohmann::json index = {
        {"dependencies", std::move(deps)},
        {"files", std::move(files)},
        {"formatVersion", 1},
        {"game", "minecraft"},
        {"name", config ? config->name : std::string(id)},
        {"summary", ""},
        {"versionId", std::string(id)},
    };
    return index.dump(2);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::expected<ExportPreview, std::string> preview_export(const Folders& folders, const ModrinthLookup& lookup,
                                                         std::string_view build_id,
                                                         const std::vector<std::string>& selected,
                                                         const std::vector<std::string>& ignores,
                                                         const std::optional<std::string>& format_arg) {
  const ExportFormat format = preview_format(format_arg);
  auto dir = profile_folder(folders, build_id);
  if (!dir) return std::unexpected(dir.error());
  auto files = chosen_files(*dir, selected, ignores, format);
  if (!files) return std::unexpected(files.error());
  ExportPreview preview;
  if (format == ExportFormat::mrpack) {
    // The empty last argument means that a preview reports no progress while it resolves files.
    const ExportResolution plan = resolve_export_files(*files, lookup, {});
    for (const ExportDownload& d : plan.downloads) {
      preview.files.push_back({d.index_path, d.file_size, "modrinth"});
      preview.download_bytes += d.file_size;
    }
    for (const ExportFile& f : *files) {
      // Resolved files are already listed as downloads, so they must not be counted again as
      // overrides.
      if (plan.resolved.contains(f.relative)) continue;
      preview.files.push_back({f.relative, f.size, "override"});
      preview.total_bytes += f.size;
    }
    auto index = build_mrpack_index(build_id, read_build_config(*dir), plan.downloads);
    if (!index) return std::unexpected(index.error());
    // The index is part of the archive, so its size counts: overrides of 100 and 50 bytes with an
    // index of 300 give 450. Download sizes are kept apart in download_bytes.
    preview.total_bytes += index->size();
    preview.resolved_count = static_cast<std::uint32_t>(plan.downloads.size());
  } else {
    for (const ExportFile& f : *files) {
      preview.files.push_back({f.relative, f.size, "override"});
      preview.total_bytes += f.size;
    }
  }
  preview.override_count = static_cast<std::uint32_t>(
      std::count_if(preview.files.begin(), preview.files.end(), [](const auto& l) { return l.source == "override"; }));
  // Groups the lines by source, with "modrinth" before "override", and orders each group by path.
  std::stable_sort(preview.files.begin(), preview.files.end(), [](const ExportPreviewFile& a, const ExportPreviewFile& b) {
    return a.source != b.source ? a.source < b.source : a.path < b.path;
  });
  return preview;
}

std::expected<ExportResult, std::string> export_build(const Folders& folders, const ExportHost& host,
                                                      const ExportBuildRequest& request) {
  const ExportFormat format = build_format(request.format);
  auto dir = profile_folder(folders, request.build_id);
  if (!dir) return std::unexpected(dir.error());
  const std::optional<profiles::InstanceConfig> config = read_build_config(*dir);

  auto out = export_output_path(format, request.out_path, request.build_id, config, host.user_folders);
  if (!out) return std::unexpected(out.error());
  // Decided before anything is written, so a path the result cannot name leaves no archive behind.
  if (!text::is_valid_utf8(out->native())) return std::unexpected(std::string(invalid_path_error));
  if (out->has_parent_path()) {
    std::error_code ec;
    const std::error_code injected = fs::faults::check(fs::faults::Op::create, out->parent_path());
    if (injected) return std::unexpected(injected.message());
    stdfs::create_directories(out->parent_path(), ec);
    if (ec) return std::unexpected(ec.message());
  }

  auto files = chosen_files(*dir, request.selected, request.ignores, format);
  if (!files) return std::unexpected(files.error());
  ExportResolution plan;
  // For zip the plan stays empty, so no file is taken out below and all chosen files are copied.
  if (format == ExportFormat::mrpack) plan = resolve_export_files(*files, host.lookup, host.progress);

  // These point into *files, which must stay alive and unchanged until the copying is done.
  std::vector<const ExportFile*> overrides;
  std::uint64_t total = 0;
  for (const ExportFile& f : *files) {
    if (plan.resolved.contains(f.relative)) continue;
    overrides.push_back(&f);
    total += f.size;
  }
  std::string index;
  if (format == ExportFormat::mrpack) {
    auto built = build_mrpack_index(request.build_id, config, plan.downloads);
    if (!built) return std::unexpected(built.error());
    index = std::move(*built);
    total += index.size();
  }

  sweep_stale_parts(out->parent_path());
  // A null stop flag means that the export cannot be stopped. The flag is read here and again
  // before each chunk is copied.
  auto stopped = [&] { return host.stop != nullptr && host.stop->load(); };
  if (stopped()) return std::unexpected(std::string(export_stopped_error));

  TempArchive temp;
  // Registered before the writer creates the file, so the path is in the live set from the moment
  // the file exists. It sits in the target's folder because a rename cannot cross file systems.
  // For "a.zip" and process 123 the name is ".a.zip.123-" plus eight random characters and
  // ".part".
  temp.own(out->parent_path() / ("." + out->filename().native() + "." + std::to_string(::getpid()) + "-" +
                                 ids::random_alphanumeric(8) + ".part"));
  auto writer = zip::StreamWriter::create(temp.path, 6, host.start, zip::Utf8Flag::non_ascii);
  if (!writer) {
    if (writer.error() == std::errc::no_space_on_device) return std::unexpected(std::string(disk_full_error));
    return std::unexpected(writer.error().message());
  }
  // Asks the writer for its last system error, so it can be used only once create has succeeded.
  auto archive_failure = [&](const std::string& text) {
    return std::unexpected(archive_error_text(text, writer->last_system_error()));
  };

  std::uint64_t written = 0;
  if (format == ExportFormat::mrpack) {
    // The index is the first entry, and each step runs only if the one before it worked. Here any
    // failure ends the export, since an mrpack without its index is useless.
    auto ok = writer->begin_entry("modrinth.index.json");
    if (ok) ok = writer->write(index);
    if (ok) ok = writer->end_entry();
    if (!ok) return archive_failure(ok.error());
    written = index.size();
    emit_export_progress(host.progress, total, "modrinth.index.json", written);
  }

  ExportResult result;
  result.path = out->native();
  result.resolved_count = static_cast<std::uint32_t>(plan.downloads.size());
  std::string buffer(export_copy_buffer_size, '\0');
  std::string failure;  // the archive's own failure, which ends the export

  // Copies one file into one entry; only the archive's own failures end the export.
  auto copy_one = [&](const ExportFile& f) -> CopyOutcome {
    struct stat own {};
    struct stat st {};
    // lstat looks at the path itself, so symbolic links, folders and devices are skipped.
    if (::lstat(f.absolute.c_str(), &own) != 0 || !S_ISREG(own.st_mode)) return CopyOutcome::skipped;
    // The size must still be the one collected earlier, because it is announced to begin_entry and
    // counted in total.
    if (::stat(f.absolute.c_str(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) != f.size)
      return CopyOutcome::skipped;
    // O_NOFOLLOW makes the open fail if the file was replaced by a symbolic link after the check
    // above.
    Fd in{::open(f.absolute.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (in.fd < 0) return CopyOutcome::skipped;
    const std::string name = format == ExportFormat::mrpack ? "overrides/" + f.relative : f.relative;
    // A refused entry costs only this file as long as the writer still works; a broken writer can
    // take no more entries.
    if (auto b = writer->begin_entry(name, f.size); !b) {
      if (writer->broken()) {
        failure = b.error();
        return CopyOutcome::archive_failed;
      }
      return CopyOutcome::skipped;
    }
    // Drops the entry; a writer that cannot do so any more ends the export.
    auto drop = [&](std::string why) {
      if (auto d = writer->discard_entry(); !d) {
        failure = writer->broken() ? d.error() : std::move(why);
        return CopyOutcome::archive_failed;
      }
      return CopyOutcome::skipped;
    };
    const bool read_fault = static_cast<bool>(fs::faults::check(fs::faults::Op::read, f.absolute));
    std::uint64_t copied = 0;
    for (;;) {
      if (stopped()) {
        failure = std::string(export_stopped_error);
        return CopyOutcome::archive_failed;
      }
      if (read_fault) return drop("");
      const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
      if (n < 0) {
        // A read interrupted by a signal has moved no data, so it is simply tried again.
        if (errno == EINTR) continue;
        return drop("");
      }
      if (n == 0) break;
      copied += static_cast<std::uint64_t>(n);
      // With a size of 100, reads of 60 and 50 bytes make 110, and the entry is dropped before the
      // second chunk is written.
      if (copied > f.size) return drop("");  // grew while being copied
      if (auto w = writer->write(std::string_view(buffer.data(), static_cast<std::size_t>(n))); !w) {
        if (writer->broken()) {
          failure = w.error();
          return CopyOutcome::archive_failed;
        }
        return drop(w.error());
      }
      written += static_cast<std::uint64_t>(n);
      emit_export_progress(host.progress, total, f.relative, written);
    }
    if (copied != f.size) return drop("");  // shrank while being copied
    if (auto e = writer->end_entry(); !e) {
      if (writer->broken()) {
        failure = e.error();
        return CopyOutcome::archive_failed;
      }
      return drop(e.error());
    }
    return CopyOutcome::copied;
  };

  for (const ExportFile* f : overrides) {
    // Reported before the copy, so empty and skipped files are announced too.
    emit_export_progress(host.progress, total, f->relative, written);
    switch (copy_one(*f)) {
      case CopyOutcome::copied: ++result.override_count; break;
      case CopyOutcome::skipped: result.skipped_files.push_back(f->relative); break;
      case CopyOutcome::archive_failed:
        // A stop is reported as such first; going through archive_failure could turn it into the
        // disk-full text if the writer holds that system error.
        if (stopped()) return std::unexpected(std::string(export_stopped_error));
        return archive_failure(failure);
    }
  }
  // The archive must be completed before the rename, or an incomplete file would appear under the
  // final name.
  if (auto fin = writer->finish(); !fin) return archive_failure(fin.error());

  std::error_code ec;
  if (const std::error_code injected = fs::faults::check(fs::faults::Op::rename, temp.path)) ec = injected;
  else stdfs::rename(temp.path, *out, ec);
  if (ec) return std::unexpected(ec.message());
  // Set only after the rename has worked; on the error return above, temp still removes the .part
  // file.
  temp.keep = true;

  // Called last, when the archive is already in place under its final name.
  if (host.finished)
    host.finished(ExportFinished{result.override_count, result.path, result.resolved_count, result.skipped_files});
  return result;
}

}  // namespace tarnwick::exporting
