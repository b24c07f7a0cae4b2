#include "diurnal_model.h"

#include <climits>
#include <cmath>

namespace diurnal {

namespace {
constexpr double kQ1 = 1.63e-16, kQ2 = 4.66e-16, kC3 = 3.7e16;
constexpr double kA3 = 22.62, kA4 = 7.601;
constexpr double kOmega = 3.14159265358979323846 / 43200.0;
constexpr double kKh = 4.0e-6, kVel = 1.0e-3, kKv0 = 1.0e-8;
constexpr double kXmin = 0.0, kXmax = 20.0, kYmin = 30.0, kYmax = 50.0;
constexpr double kXmid = 10.0, kYmid = 40.0;
constexpr double kScale1 = 1.0e6, kScale2 = 1.0e12;

double profile(double s, double mid) {
  const double u = 0.1 * (s - mid);
  const double u2 = u * u;
  return 1.0 - u2 + 0.5 * u2 * u2;
}
}  // namespace

int Model::configure(const std::string& key, double value) {
  int* extent = key == "mx" ? &mx : key == "my" ? &my : nullptr;
  if (extent == nullptr) return -1;
  if (!(value >= kMinPoints) || value != std::floor(value) || value > kMaxPoints) return -2;
  const double other = extent == &mx ? my : mx;
  if (value * other > kMaxPoints) return -2;
  *extent = static_cast<int>(value);
  return 0;
}

void Model::set_partition(int px, int py, int ix, int iy) {
  px_ = px;
  py_ = py;
  ix_ = ix;
  iy_ = iy;
}

namespace {
// The first point and the number of points of part `i` of `parts` over `n`.
void part(int n, int parts, int i, int& first, int& count) {
  const int base = n / parts, extra = n % parts;
  count = base + (i < extra ? 1 : 0);
  first = i * base + (i < extra ? i : extra);
}
}  // namespace

Model::Block Model::block() const {
  Block b{};
  part(mx, px_, ix_, b.x0, b.nx);
  part(my, py_, iy_, b.y0, b.ny);
  return b;
}

int Model::block_size() const {
  const Block b = block();
  return kSpecies * b.nx * b.ny;
}

long Model::global_index(long k) const {
  const Block b = block();
  const long point = k / kSpecies;
  const long jx = b.x0 + point % b.nx;
  const long jy = b.y0 + point / b.nx;
  return k % kSpecies + kSpecies * (jx + static_cast<long>(mx) * jy);
}

void Model::rhs_block(double t, double* halo, double* cdot) const {
  const Block b = block();
  const long row = 2L * (b.nx + 2);
  auto at = [&](int i, int j) {
    return halo + 2 * ((i + 1) + static_cast<long>(b.nx + 2) * (j + 1));
  };
  // Zero flux at the grid's edges: the point outside mirrors the one inside.
  for (int s = 0; s < 2; ++s) {
    for (int j = 0; j < b.ny; ++j) {
      if (b.x0 == 0) at(-1, j)[s] = at(1, j)[s];
      if (b.x0 + b.nx == mx) at(b.nx, j)[s] = at(b.nx - 2, j)[s];
    }
    for (int i = 0; i < b.nx; ++i) {
      if (b.y0 == 0) at(i, -1)[s] = at(i, 1)[s];
      if (b.y0 + b.ny == my) at(i, b.ny)[s] = at(i, b.ny - 2)[s];
    }
  }
  const Rates q = rates(t);
  const double hordco = kKh / (dx() * dx());
  const double horaco = kVel / (2.0 * dx());
  const double verdco = kKv0 / (dy() * dy());
  for (int j = 0; j < b.ny; ++j) {
    const int jy = b.y0 + j;
    const double ydn = kYmin + (jy - 0.5) * dy();
    const double yup = ydn + dy();
    const double cydn = verdco * std::exp(0.2 * ydn);
    const double cyup = verdco * std::exp(0.2 * yup);
    for (int i = 0; i < b.nx; ++i) {
      const double* c = at(i, j);
      const long k = 2L * (i + static_cast<long>(b.nx) * j);
      const double c1 = c[0], c2 = c[1];
      const double qq1 = kQ1 * c1 * kC3;
      const double qq2 = kQ2 * c1 * c2;
      const double qq3 = q.q3 * kC3;
      const double qq4 = q.q4 * c2;
      const double rkin1 = -qq1 - qq2 + 2.0 * qq3 + qq4;
      const double rkin2 = qq1 - qq2 - qq4;
      const double vert1 = cyup * (c[row] - c1) - cydn * (c1 - c[-row]);
      const double vert2 = cyup * (c[row + 1] - c2) - cydn * (c2 - c[-row + 1]);
      const double hord1 = hordco * (c[2] - 2.0 * c1 + c[-2]);
      const double hord2 = hordco * (c[3] - 2.0 * c2 + c[-1]);
      const double horad1 = horaco * (c[2] - c[-2]);
      const double horad2 = horaco * (c[3] - c[-1]);
      cdot[k] = vert1 + hord1 + horad1 + rkin1;
      cdot[k + 1] = vert2 + hord2 + horad2 + rkin2;
    }
  }
}

double Model::x_origin() const { return kXmin; }
double Model::y_origin() const { return kYmin; }
double Model::dx() const { return (kXmax - kXmin) / (mx - 1); }
double Model::dy() const { return (kYmax - kYmin) / (my - 1); }

Model::Rates Model::rates(double t) const {
  const double s = std::sin(kOmega * t);
  if (s > 0.0) return Rates{std::exp(-kA3 / s), std::exp(-kA4 / s)};
  return Rates{0.0, 0.0};
}

void Model::rhs(double t, const double* c, double* cdot) const {
  const Rates q = rates(t);
  const double hordco = kKh / (dx() * dx());
  const double horaco = kVel / (2.0 * dx());
  const double verdco = kKv0 / (dy() * dy());
  const long row = 2L * mx;
  for (int jy = 0; jy < my; ++jy) {
    const double ydn = kYmin + (jy - 0.5) * dy();
    const double yup = ydn + dy();
    const double cydn = verdco * std::exp(0.2 * ydn);
    const double cyup = verdco * std::exp(0.2 * yup);
    // Zero flux: the neighbour outside is the mirror of the one inside.
    const long dn = jy == 0 ? row : -row;
    const long up = jy == my - 1 ? -row : row;
    for (int jx = 0; jx < mx; ++jx) {
      const long k = 2L * jx + row * jy;
      const long lt = jx == 0 ? 2 : -2;
      const long rt = jx == mx - 1 ? -2 : 2;
      const double c1 = c[k], c2 = c[k + 1];
      const double qq1 = kQ1 * c1 * kC3;
      const double qq2 = kQ2 * c1 * c2;
      const double qq3 = q.q3 * kC3;
      const double qq4 = q.q4 * c2;
      const double rkin1 = -qq1 - qq2 + 2.0 * qq3 + qq4;
      const double rkin2 = qq1 - qq2 - qq4;
      const double vert1 = cyup * (c[k + up] - c1) - cydn * (c1 - c[k + dn]);
      const double vert2 = cyup * (c[k + up + 1] - c2) - cydn * (c2 - c[k + dn + 1]);
      const double hord1 = hordco * (c[k + rt] - 2.0 * c1 + c[k + lt]);
      const double hord2 = hordco * (c[k + rt + 1] - 2.0 * c2 + c[k + lt + 1]);
      const double horad1 = horaco * (c[k + rt] - c[k + lt]);
      const double horad2 = horaco * (c[k + rt + 1] - c[k + lt + 1]);
      cdot[k] = vert1 + hord1 + horad1 + rkin1;
      cdot[k + 1] = vert2 + hord2 + horad2 + rkin2;
    }
  }
}

void Model::jacobian_block(const double* c, const Rates& q, int jy, double* block) const {
  const double hordco = kKh / (dx() * dx());
  const double verdco = kKv0 / (dy() * dy());
  const double ydn = kYmin + (jy - 0.5) * dy();
  const double yup = ydn + dy();
  const double diag = -(verdco * std::exp(0.2 * ydn) + verdco * std::exp(0.2 * yup)) - 2.0 * hordco;
  const double c1 = c[0], c2 = c[1];
  block[0] = (-kQ1 * kC3 - kQ2 * c2) + diag;
  block[1] = -kQ2 * c1 + q.q4;
  block[2] = kQ1 * kC3 - kQ2 * c2;
  block[3] = (-kQ2 * c1 - q.q4) + diag;
}

int Model::precond_setup(double t, const double* c, int jok, int* jcur, double gamma) {
  const Block b = block();
  const size_t entries = 4 * static_cast<size_t>(b.nx) * b.ny;
  const bool have_saved = saved_jacobian.size() == entries;
  if (jok != 0 && have_saved) {
    *jcur = 0;
  } else {
    saved_jacobian.resize(entries);
    const Rates q = rates(t);
    for (int j = 0; j < b.ny; ++j) {
      for (int i = 0; i < b.nx; ++i) {
        const long point = i + static_cast<long>(b.nx) * j;
        jacobian_block(c + 2 * point, q, b.y0 + j, &saved_jacobian[4 * point]);
      }
    }
    *jcur = 1;
  }
  blocks.resize(entries);
  for (size_t e = 0; e < entries; e += 4) {
    blocks[e] = 1.0 - gamma * saved_jacobian[e];
    blocks[e + 1] = -gamma * saved_jacobian[e + 1];
    blocks[e + 2] = -gamma * saved_jacobian[e + 2];
    blocks[e + 3] = 1.0 - gamma * saved_jacobian[e + 3];
  }
  return 0;
}

int Model::precond_solve(const double* r, double* z) const {
  const Block b = block();
  const size_t points = static_cast<size_t>(b.nx) * b.ny;
  if (blocks.size() != 4 * points) return 1;
  for (size_t p = 0; p < points; ++p) {
    const double* b = &blocks[4 * p];
    const double det = b[0] * b[3] - b[1] * b[2];
    if (det == 0.0) return 1;
    const double r1 = r[2 * p], r2 = r[2 * p + 1];
    z[2 * p] = (b[3] * r1 - b[1] * r2) / det;
    z[2 * p + 1] = (b[0] * r2 - b[2] * r1) / det;
  }
  return 0;
}

void Model::initial_values(double* c0, double* atol) const {
  const Block b = block();
  for (int j = 0; j < b.ny; ++j) {
    const double by = profile(kYmin + (b.y0 + j) * dy(), kYmid);
    for (int i = 0; i < b.nx; ++i) {
      const double shape = profile(kXmin + (b.x0 + i) * dx(), kXmid) * by;
      const long k = 2 * (i + static_cast<long>(b.nx) * j);
      c0[k] = kScale1 * shape;
      c0[k + 1] = kScale2 * shape;
      atol[k] = atol[k + 1] = 1.0e-3;  // 100 times the relative tolerance 1e-5
    }
  }
}

}  // namespace diurnal
