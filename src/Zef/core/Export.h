#pragma once

// Symbols of the three libraries are hidden unless marked here.
#define ZEF_EXPORT __attribute__((visibility("default")))
#define ZEF_HIDDEN __attribute__((visibility("hidden")))
