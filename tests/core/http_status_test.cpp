/*
 * Checks busy_status against a table of HTTP codes: of those listed, 408, 429 and the codes from
 * 500 to 599 count as retryable, while the neighbours 407, 499 and 600 do not.
 */
#include "core/request_policy.hpp"

#include <gtest/gtest.h>

namespace tarnwick::http {
namespace {

TEST(HttpStatus, BusyStatusesAreTheTransientOnesAndNotFoundIsFinal) {
    struct Row {
        int status;
        bool retryable;
    };
    const Row rows[] = {
        {200, false}, {304, false}, {400, false}, {403, false}, {404, false}, {407, false}, {408, true},
        {410, false}, {429, true},  {499, false}, {500, true},  {503, true}, {599, true},  {600, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        EXPECT_EQ(busy_status(row.status), row.retryable);
    }
}

}  // namespace
}  // namespace tarnwick::http
