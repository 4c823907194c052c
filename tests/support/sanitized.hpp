#pragma once
// Whether this test program runs under AddressSanitizer or ThreadSanitizer. Their shadow memory and
// kept allocations make the process's resident size no measure of what the code itself holds, so
// checks of a memory ceiling are skipped there (the ordinary build keeps them).
namespace tarnwick::testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

}  // namespace tarnwick::testing
