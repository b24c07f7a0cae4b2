// Lines the views write on standard output.
#pragma once

namespace view_messages {
constexpr const char* vector_size_mismatch = "Error: size of vector and input data don't agree";
constexpr const char* matrix_size_mismatch = "Error: size of matrix and input data don't agree";
}  // namespace view_messages
