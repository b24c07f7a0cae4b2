// Placeholder until the end-to-end runs are written.
#include <gtest/gtest.h>
