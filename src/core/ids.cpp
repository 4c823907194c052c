/*
 * Draws one alphabet index per character from a generator private to the thread, so concurrent
 * callers share no state; a length of zero gives an empty text.
 */
#include "core/ids.hpp"

#include <random>
#include <string_view>

namespace tarnwick::ids {

std::string random_alphanumeric(std::size_t length) {
  static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string id(length, '\0');
  for (char& c : id) c = alphabet[pick(generator)];
  return id;
}

}  // namespace tarnwick::ids
