// Matrix view: records the column-pointer array of someone else's matrix.
#include "bridge/my_cca_mat.h"

#include <cstdio>

#include "bridge/view_messages.h"

my_cca_mat::my_cca_mat() : size(0), data(nullptr) {}
my_cca_mat::my_cca_mat(int n) : size(n), data(nullptr) {}
my_cca_mat::~my_cca_mat() { data = nullptr; }

double** my_cca_mat::get_data() { return data; }
int my_cca_mat::get_size() { return size; }
void my_cca_mat::set_size(int n) { size = n; }

int my_cca_mat::put_data(double** p, int n) {
  if (n != size) {
    std::printf("%s\n", bridge::messages::kMatrixSizeMismatch);
    std::fflush(stdout);
    return -1;
  }
  data = p;
  return 0;
}
