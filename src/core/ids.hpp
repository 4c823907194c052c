#pragma once
// Random ids of ASCII letters and digits (profile and preset ids).
#include <cstddef>
#include <string>

namespace tarnwick::ids {

// `length` characters, each drawn uniformly from "A"–"Z", "a"–"z" and "0"–"9" by the process's
// random generator (seeded once per thread from the system's entropy source).
std::string random_alphanumeric(std::size_t length);

}  // namespace tarnwick::ids
