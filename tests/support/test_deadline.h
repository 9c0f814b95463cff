// The one deadline of the whole-program tests: how long a test waits for a
// step the door should take (start-up, a screen, a prompt, its exit) before
// it calls the step failed. A step that comes ends the wait at once, so the
// value only bounds a failure; it is scaled here, once, for the builds that
// run several times slower (AddressSanitizer).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

inline constexpr int kStepMs = (kSanitizedBuild ? 4 : 2) * 15000;
