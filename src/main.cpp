#include <cstdio>

#include "core/version.hpp"

int main() {
  std::printf("Tarnwick %.*s\n", static_cast<int>(tarnwick::version().size()), tarnwick::version().data());
  return 0;
}
