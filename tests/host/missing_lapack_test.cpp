// LAPACK chosen but OpenBLAS missing (a preloaded library makes it so): the
// run stops at setup with the solver's line, instead of setting up and
// failing at the first solve with the cause on standard output.
#include <gtest/gtest.h>

#include <string>

#include "host_process.h"

namespace {

TEST(MissingLapack, SetupIsRefusedWithTheSolversLine) {
#ifdef HALVANE_SANITIZED
  GTEST_SKIP() << "the sanitizer's runtime must be the first library loaded";
#endif
  host_test::ScratchDirectory directory;
  directory.write("run.toml",
                  "libraries = [\"libhalvane.so\", \"libkinetics.so\"]\n"
                  "[instances]\nsolver = \"Halvane\"\nproblem = \"StiffKinetics\"\n"
                  "[connections]\n\"host.ODESolver\" = \"solver.ODESolver\"\n"
                  "\"host.ProblemSetup\" = \"problem.ProblemSetup\"\n"
                  "\"solver.DenseJacobian\" = \"problem.DenseJacobian\"\n"
                  "[solver]\nLinearSolver = \"DENSE\"\nLinearAlgebra = \"LAPACK\"\n"
                  "PrintStats = false\n[output]\ntimes = [0.4, 4.0]\n");
  const host_test::HostRun run = host_test::run_host(
      {"run.toml"}, directory.path(), {std::string("LD_PRELOAD=") + NO_OPENBLAS_LIBRARY});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "halvane-host: setup returned -1: CVSetDirectKernels: LAPACK cannot be loaded from "
            "libopenblas.so.0\n");
  EXPECT_EQ(run.out, "CVSetDirectKernels: LAPACK cannot be loaded from libopenblas.so.0\n");
}

}  // namespace
