// Key functions of the port interfaces, compiled into the shared interface library.
#include "ports/AdjointPort.h"
#include "ports/BandPort.h"
#include "ports/BatchProblemPort.h"
#include "ports/CvodeAdjointPort.h"
#include "ports/CvodeBatchPort.h"
#include "ports/CvodeEventPort.h"
#include "ports/CvodeJacTimesPort.h"
#include "ports/CvodeMpiPort.h"
#include "ports/CvodePort.h"
#include "ports/CvodeRootPort.h"
#include "ports/CvodeSensitivityPort.h"
#include "ports/CvodeSparsePort.h"
#include "ports/DensePort.h"
#include "ports/DiagPort.h"
#include "ports/DistributedProblemPort.h"
#include "ports/DistributionReason.h"
#include "ports/JacTimesPort.h"
#include "ports/MpiServicePort.h"
#include "ports/ProblemGridAxes.h"
#include "ports/ProblemRanges.h"
#include "ports/ProblemSetupPort.h"
#include "ports/ProblemShape.h"
#include "ports/PropArrays.h"
#include "ports/PropObj.h"
#include "ports/RootPort.h"
#include "ports/SensitivityPort.h"
#include "ports/SparsePort.h"
#include "ports/SpgmrPort.h"
#include "ports/cca_mat.h"
#include "ports/cca_vec.h"

cca_vec::~cca_vec() = default;
cca_mat::~cca_mat() = default;
PropObj::~PropObj() = default;
CvodePort::~CvodePort() = default;
DiagPort::~DiagPort() = default;
DensePort::~DensePort() = default;
BandPort::~BandPort() = default;
SpgmrPort::~SpgmrPort() = default;
ProblemSetupPort::~ProblemSetupPort() = default;
CvodeMpiPort::~CvodeMpiPort() = default;
MpiServicePort::~MpiServicePort() = default;
DistributedProblemPort::~DistributedProblemPort() = default;
ProblemShape::~ProblemShape() = default;
ProblemRanges::~ProblemRanges() = default;
DistributionReason::~DistributionReason() = default;
ProblemGridAxes::~ProblemGridAxes() = default;
CvodeRootPort::~CvodeRootPort() = default;
CvodeEventPort::~CvodeEventPort() = default;
PropArrays::~PropArrays() = default;
RootPort::~RootPort() = default;
CvodeSensitivityPort::~CvodeSensitivityPort() = default;
SensitivityPort::~SensitivityPort() = default;
CvodeAdjointPort::~CvodeAdjointPort() = default;
AdjointPort::~AdjointPort() = default;
CvodeJacTimesPort::~CvodeJacTimesPort() = default;
JacTimesPort::~JacTimesPort() = default;
CvodeSparsePort::~CvodeSparsePort() = default;
SparsePort::~SparsePort() = default;
CvodeBatchPort::~CvodeBatchPort() = default;
BatchProblemPort::~BatchProblemPort() = default;
long BatchProblemPort::sparse_nnz(int) { return 0; }
void BatchProblemPort::sparse_pattern(int, long, long*, long*) {}
int BatchProblemPort::sparse_jac_cell(int, int, double, const double*, const double*, double*,
                                      void*) {
  return -1;
}
