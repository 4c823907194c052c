/*
 * Keeps one port number as a record in the data folder and reads it back on a later start. Port 0
 * stands for no port in both directions: it is neither written nor returned.
 */
#include "bridge/page_port.hpp"

#include <cstdio>

#include "core/record_file.hpp"

namespace tarnwick::bridge {

struct PagePort {
  std::uint16_t port = 0;
};
TW_RECORD(PagePort, port)

std::filesystem::path page_port_file(const std::filesystem::path& data_dir) { return data_dir / ".page-port.json"; }

std::optional<std::uint16_t> remembered_page_port(const std::filesystem::path& data_dir) {
  if (data_dir.empty()) return std::nullopt;
  auto kept = fs::read_record_with_backup<PagePort>(page_port_file(data_dir));
  if (!kept || kept->port == 0) return std::nullopt;
  return kept->port;
}

void remember_page_port(const std::filesystem::path& data_dir, std::uint16_t port) {
  if (data_dir.empty() || port == 0) return;
  std::error_code ec;
  // Passing ec selects the overload that reports failure without throwing; the message below
  // depends on the write's result alone.
  std::filesystem::create_directories(data_dir, ec);
  if (auto written = fs::write_record_atomic(page_port_file(data_dir), PagePort{port}); !written)
    std::fprintf(stderr, "[Tarnwick] the page's port was not kept: %s\n", written.error().c_str());
}

}  // namespace tarnwick::bridge
