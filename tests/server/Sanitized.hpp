#pragma once

// GLINTWAY_SANITIZED is 1 in a build under the address sanitizer (gcc says
// so with __SANITIZE_ADDRESS__, clang with __has_feature), where the game
// replays some ten times slower: load tests take the same paths with fewer runs.
#if defined(__SANITIZE_ADDRESS__)
#define GLINTWAY_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLINTWAY_SANITIZED 1
#endif
#endif
#ifndef GLINTWAY_SANITIZED
#define GLINTWAY_SANITIZED 0
#endif
