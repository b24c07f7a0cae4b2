// The component library is built with hidden visibility; only what carries
// this mark is seen by the framework's loader.
#pragma once

#define HALVANE_EXPORT __attribute__((visibility("default")))
