#pragma once
// The port of the page's address, kept from one start to the next in the data folder. The page keeps
// its local storage per origin, and the origin holds the port: a page served from a new port every
// start would find its storage empty every start.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tarnwick::bridge {

// The file in the data folder that holds the port of the first start: ".page-port.json".
std::filesystem::path page_port_file(const std::filesystem::path& data_dir);

// The port kept in the data folder (with the ".bak" copy as the fallback); nothing when none is kept
// or the data folder is unknown.
std::optional<std::uint16_t> remembered_page_port(const std::filesystem::path& data_dir);

// Keeps `port` for the next starts. A failure is printed and changes nothing else.
void remember_page_port(const std::filesystem::path& data_dir, std::uint16_t port);

}  // namespace tarnwick::bridge
