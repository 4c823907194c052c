// The account files: the player's profile and the launcher's account list.
#include "fuzz.hpp"
#include "services/accounts/records.hpp"

TW_FUZZ_TARGET {
  using namespace tarnwick;
  const auto text = fuzz::as_text(data, size);
  fuzz::record_round_trip<accounts::Profile>(text);
  fuzz::record_round_trip<accounts::LauncherAccountsStore>(text);
  return 0;
}
