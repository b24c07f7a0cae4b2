// Lines the views write on standard output.
#pragma once

namespace bridge {
namespace messages {
inline constexpr char kVectorSizeMismatch[] = "Error: size of vector and input data don't agree";
inline constexpr char kMatrixSizeMismatch[] = "Error: size of matrix and input data don't agree";
}  // namespace messages
}  // namespace bridge
