#pragma once

// The headers need C++20: say so plainly rather than fail deep inside one.
#if __cplusplus < 202002L
#error "the headers of InvModularSystem need C++20 or later: compile with -std=c++20 or a later standard"
#endif

// Symbols of the three libraries are hidden unless marked here.
#define ZEF_EXPORT __attribute__((visibility("default")))
#define ZEF_HIDDEN __attribute__((visibility("hidden")))
