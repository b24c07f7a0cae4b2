// Where the points of a ProblemShape's grid lie in the problem's own
// coordinates, so that a picture can label its axes with them. The same
// object as the ProblemSetupPort, reached by narrowing; a problem on a grid
// that does not derive from it is drawn against its grid indices, and
// nothing else it provides changes.
#pragma once

#include "neo/visibility.h"

// Point (ix, iy) lies at x = x_origin + ix * x_spacing, y = y_origin + iy * y_spacing.
struct GridAxes {
  double x_origin = 0.0;
  double x_spacing = 1.0;
  double y_origin = 0.0;
  double y_spacing = 1.0;
};

class NEO_API ProblemGridAxes {
 public:
  virtual ~ProblemGridAxes();
  // 0, with the axes for the entries configured so far; -1 when the problem
  // gives none (its grid is drawn against the indices).
  virtual int grid_axes(GridAxes& axes) = 0;
};
