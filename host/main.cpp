// halvane-host RUNFILE: runs the integration a run file describes.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "host/Run.h"
#include "host/assembly/LibraryPaths.h"
#include "host/messages.h"
#include "host/parallel/Parallel.h"

int main(int argc, char** argv) {
  // Under mpirun every rank runs the same assembly; started before anything
  // is written, so that only rank 0 writes.
  const std::unique_ptr<host::Parallel> parallel = host::start_parallel(argc, argv);
  host::RunOptions options;
  options.parallel = parallel.get();
  CLI::App app(
      "Loads the component libraries a run file names, creates and connects the instances, "
      "configures the solver, integrates to the output times and prints a table of t, the "
      "solution and its max norm, from the initial state on, then the solver's own reports.",
      host::messages::kProgram);
  app.footer(
      "Exit status: 0 when the run completed; 1 when the run file or the run failed; 2 when "
      "the command line is wrong (an unknown option, no RUNFILE, an output that is the run file, "
      "another output or the file standard output writes, a plot name not ending in .svg, .png or .pdf). Either failure is one "
      "line on standard error.\n\nDocuments, in " +
      host::documentation_directory() +
      ": properties.md, every solver property with its default, range and words, the iopt and "
      "ropt entries and every result; mpi.md, runs under mpirun; hdf5-output.md, the --h5 "
      "file's layout.");
  app.add_option("RUNFILE", options.run_file, "the run file (TOML)")->required();
  app.add_option("--csv", options.csv_path, "write the trajectory, every component, as CSV")
      ->type_name("FILE");
  app.add_option("--h5", options.h5_path,
                 "write the trajectory as HDF5: datasets t, y (outputs x N), max_norm, dky")
      ->type_name("FILE");
  app.add_option("--plot", options.plot_path,
                 "draw the solution with gnuplot: SVG, PNG or PDF by the extension")
      ->type_name("FILE.svg|.png|.pdf");
  // One directory per --lib-dir, so that the run file after it stays the run file.
  app.add_option("--lib-dir", options.lib_dirs,
                 "look for component libraries here first (may be repeated)")
      ->type_name("DIR")
      ->allow_extra_args(false);
  app.add_flag("--progress", options.progress,
               "print a progress line every few seconds on standard error, also when it is not a "
               "terminal");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (parallel != nullptr && parallel->rank() != 0) {
      return e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success) ? 0 : host::kUsageError;
    }
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
    // One line, like every other message of the host.
    std::fprintf(stderr, "%s: %s (see --help)\n", host::messages::kProgram, e.what());
    return host::kUsageError;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: %s\n", host::messages::kProgram, host::messages::kOutOfMemory);
    return host::kRunFailed;
  }
  return host::run(options);
}
