// The page's HTTP client names why a request never reached its service in the words the page tests
// for, whatever the transfer library said.
#include <gtest/gtest.h>

#include "services/shell_plugins/page_http.hpp"

namespace {

// Every row gives the client's raw error and the reason the page expects. The opening words alone
// don't decide it: "Failed to connect to ..." means "connection refused" when it ends in "Couldn't
// connect to server", but "operation timed out" when it ends in "Timeout was reached". The
// certificate failure gets the general "connection error".
TEST(PageHttpErrors, TheReasonIsNamedInThePagesWords) {
  struct Case {
    const char* client_error;
    const char* reason;
  };
  const Case cases[] = {
      {"Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server (Couldn't connect to server)",
       "connection refused"},
      {"Connection refused", "connection refused"},
      {"Connection timed out after 30001 milliseconds (Timeout was reached)", "operation timed out"},
      {"Failed to connect to 10.0.0.1 port 80 after 30000 ms: Timeout was reached", "operation timed out"},
      {"no data received for 30000 ms", "operation timed out"},
      {"Could not resolve host: api.example.net (Couldn't resolve host name)",
       "dns error: failed to lookup address information"},
      {"Recv failure: Connection reset by peer (Failure when receiving data from the peer)", "connection reset"},
      {"SSL certificate problem: self-signed certificate", "connection error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.client_error);
    // The client's own words must survive in brackets at the end, after the address and the named
    // reason, so a log still shows the exact cause.
    EXPECT_EQ(tarnwick::shell_plugins::sending_error_text("https://api.example.net/me", c.client_error),
              std::string("error sending request for url (https://api.example.net/me): ") + c.reason + " (" +
                  c.client_error + ")");
  }
}

}  // namespace
