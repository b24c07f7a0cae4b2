// halvane-host RUNFILE: runs the integration a run file describes.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <new>
#include <string>

#include "host/Run.h"
#include "host/messages.h"

int main(int argc, char** argv) {
  host::RunOptions options;
  CLI::App app(
      "Loads the component libraries a run file names, creates and connects the instances, "
      "configures the solver, integrates to the output times and prints a table of t, the "
      "solution and its max norm, then the solver's own reports.",
      host::messages::kProgram);
  app.add_option("RUNFILE", options.run_file, "the run file (TOML)")->required();
  app.add_option("--csv", options.csv_path, "write the trajectory, every component, as CSV")
      ->type_name("FILE");
  app.add_option("--plot", options.plot_path, "draw the solution with gnuplot, as SVG")
      ->type_name("FILE.svg");
  app.add_option("--lib-dir", options.lib_dirs,
                 "look for component libraries here first (may be repeated)")
      ->type_name("DIR");
  // One line, like every other message of the host.
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return std::string(host::messages::kProgram) + ": " + e.what() + " (see --help)\n";
  });
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: %s\n", host::messages::kProgram, host::messages::kOutOfMemory);
    return 1;
  }
  return host::run(options);
}
