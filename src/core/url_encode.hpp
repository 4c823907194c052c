#pragma once
// Addresses made fit for the HTTP client.
#include <string>
#include <string_view>

namespace tarnwick::text {

// An absolute address ("scheme://authority...") made fit to send: every byte of its path, query and
// fragment that a URL may not hold (blanks, brackets, quotes, "<>\\^`{|}", controls, non-ASCII, a "#"
// after the first, a "%" not followed by two hex digits) becomes "%" and two upper-case hex digits;
// existing %XX escapes, the reserved delimiters and the authority stay as they are. A text that is
// no such address is answered unchanged. File names from servers ("Pack Name-1.2.zip") arrive this way.
std::string percent_encode_url(std::string_view url);

}  // namespace tarnwick::text
