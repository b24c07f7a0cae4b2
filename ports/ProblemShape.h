// What a problem on a rectangular grid may say about its state besides its
// ProblemSetupPort: how many species it holds at each point of an nx by ny
// grid, and where each value lies. A driver finds it by narrowing the object
// behind the "ProblemSetup" port; a problem that does not derive from it is
// simply no grid, and nothing else it provides changes.
#pragma once

#include "neo/visibility.h"

// Species s at grid point (ix, iy) is state entry
// s * species_stride + ix * x_stride + iy * y_stride.
struct GridShape {
  int species = 1;
  int nx = 0;
  int ny = 0;
  long species_stride = 0;
  long x_stride = 0;
  long y_stride = 0;
};

class NEO_API ProblemShape {
 public:
  virtual ~ProblemShape();
  // 0, with the shape for the entries configured so far; -1 when the state
  // is not such a grid.
  virtual int grid_shape(GridShape& shape) = 0;
};
