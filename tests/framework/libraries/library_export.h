// The test libraries are built with hidden visibility, as a component is; only
// what this marks is exported.
#pragma once

#define LIBRARY_EXPORT extern "C" __attribute__((visibility("default")))
