// The component shell: construction, the exported entry points, registration
// with the framework and its release, and the aborts the framework contract asks for.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

#include "component/component_messages.h"
#include "component/exports.h"
#include "harness.h"

namespace halvane_test {
namespace {

// Name, description and label, which every record keeps as it was given.
template <class Record>
void expect_described(const Record* record, const char* name, const char* description,
                      const char* label) {
  SCOPED_TRACE(name);
  // A fatal assertion leaves this helper but not its caller, so callers that go on to read the
  // record have to test it for null themselves.
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->name, name);
  EXPECT_EQ(record->description, description);
  EXPECT_EQ(record->label, label);
}

// A record with a value between bounds.
template <class Record, class Value>
void expect_bounded(const Record* record, const char* name, const char* description,
                    const char* label, Value value, Value lower, Value upper) {
  expect_described(record, name, description, label);
  // Stops before the reads below; the failure itself is already recorded by expect_described.
  if (record == nullptr) return;
  EXPECT_EQ(record->value, value) << name;
  EXPECT_EQ(record->lower, lower) << name;
  EXPECT_EQ(record->upper, upper) << name;
}

TEST(Construction, RecordsHoldTheDefaultsWithTheirDescriptionsAndBounds) {
  // The records exist as soon as the component is constructed. Neither setServices nor get_PropObj
  // is needed first.
  ProbedHalvane component;
  const ParameterRecords& p = component.parameters;
  expect_bounded(p.N, "N", "No. Eq", "NEQ", 9, 1, 300000000);
  expect_bounded(p.mupper, "mupper", "BANDED mupper", "upper", 1, 1, 300000000);
  expect_bounded(p.mlower, "mlower", "BANDED mlower", "lower", 1, 1, 300000000);
  expect_bounded(p.maxl, "maxl", "Max Krylov dim.", "MAXL", 0, 0, 300000000);
  expect_bounded(p.t0, "t0", "Initial t value", "T0", 0.0, 0.0, 1073741000.0);
  expect_bounded(p.reltol, "reltol", "Relative Tol.", "RTOL", 1e-8, 0.0, 1e25);
  expect_bounded(p.abstol, "abstol", "Absolute Tol.", "ATOL", 1e-20, 0.0, 1e25);
  expect_bounded(p.delta, "delta", "Tol. factor", "dt", 0.0, 0.0, 1.0);

  const struct {
    const BoolParameter* record;
    const char *name, *description, *label;
    bool value;
  } bools[] = {
      {p.optIn, "optIn", "Flag for optional inputs", "OPTIN", true},
      {p.PrintStats, "PrintStats", "Print Final Stats", "print", true},
      {p.UseDefaultJac, "UseDefaultJac", "Do you want to use the default Jac?", "useDJ", true},
  };
  for (const auto& row : bools) {
    expect_described(row.record, row.name, row.description, row.label);
    if (row.record != nullptr) {
      EXPECT_EQ(row.record->value, row.value) << row.name;
    }
  }
  // The records hold words, and the store holds integer codes for the same choices. A default
  // changed here has to agree with the code expected by the test of the loaded defaults.
  const struct {
    const StringParameter* record;
    const char *name, *description, *label, *value;
  } strings[] = {
      {p.LinearSolver, "LinearSolver", "Linear Solver Type", "type", "DENSE"},
      {p.lmm, "lmm", "Linear Multistep Method", "LMM", "BDF"},
      {p.iter, "iter", "Type of Iteration", "ITER", "NEWTON"},
      {p.itol, "itol", "Type of Tolerances", "ITOL", "SV"},
      {p.itask, "itask", "Job of the Solver", "ITASK", "NORMAL"},
      {p.errfp, "errfp", "Error File", "Errfp", ""},
      {p.pretype, "pretype", "Type of Preconditioning", "PRETYPE", "NONE"},
      {p.gs_type, "gs_type", "GS Type", "GS_TYPE", "CLASSICAL_GS"},
  };
  for (const auto& row : strings) {
    expect_described(row.record, row.name, row.description, row.label);
    if (row.record != nullptr) {
      // The value is a C string, so it is compared by content; EXPECT_EQ would compare addresses.
      EXPECT_STREQ(row.record->value, row.value) << row.name;
    }
  }
}

TEST(Construction, StartsWithNothingAllocatedAndNoDefaultsInTheStore) {
  ProbedHalvane component;
  EXPECT_EQ(component.services, nullptr);
  EXPECT_EQ(component.dense_port, nullptr);
  EXPECT_EQ(component.band_port, nullptr);
  EXPECT_EQ(component.diag_port, nullptr);
  EXPECT_EQ(component.spgmr_port, nullptr);
  EXPECT_EQ(component.cvode_mem, nullptr);
  EXPECT_EQ(component.machEnv, nullptr);
  // The store and the two callback records are made by the constructor, unlike everything else
  // checked here. The records are separate objects because they carry different user pointers.
  EXPECT_NE(component.prop, nullptr);
  EXPECT_NE(component.f_data, nullptr);
  EXPECT_NE(component.jac_data, nullptr);
  EXPECT_NE(component.f_data, component.jac_data);
  EXPECT_EQ(component.t, 0.0);
  EXPECT_EQ(component.abstol_ss, 0.0);
  EXPECT_EQ(component.reltol, 0.0);
  EXPECT_EQ(component.y0, nullptr);
  EXPECT_EQ(component.y, nullptr);
  EXPECT_EQ(component.abstol_v, nullptr);
  EXPECT_EQ(component.dky, nullptr);
  // The flag stays 0 until the first get_PropObj or setup loads the defaults.
  EXPECT_EQ(component.initialized, 0);
  EXPECT_EQ(component.unusable, 0);
  EXPECT_EQ(component.mem_allocated, 0);
  EXPECT_EQ(component.vectors_allocated, 0);
  EXPECT_EQ(component.setup_count, 0);
  // Nothing was loaded: a key never set reads as 0.
  EXPECT_EQ(component.prop->getProp("N"), 0);
}

TEST(Construction, EveryNewComponentResetsTheTimeOffset) {
  Halvane first;
  // One variable shared by the whole process, not a member: constructing the second component also
  // clears an offset that the first may be using.
  start_time = 4.5;
  Halvane second;
  EXPECT_EQ(start_time, 0.0);
}

TEST(Exports, ComponentListNamesTheFactoryAndIsRewrittenOnEveryCall) {
  const char** list = getComponentList();
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list[0], "create_Halvane Halvane");
  EXPECT_EQ(list[1], nullptr);
  // The list is writable memory that the caller gets again on the next call. Both entries are
  // overwritten, the closing null included, to show that each call restores the text and the end
  // mark.
  list[0] = "scribbled";
  list[1] = "over";
  EXPECT_EQ(getComponentList(), list);
  EXPECT_STREQ(list[0], "create_Halvane Halvane");
  EXPECT_EQ(list[1], nullptr);
}

TEST(Exports, FactoryMakesAComponentThatIsAlsoTheSolverPort) {
  neo::cca::Component* component = create_Halvane();
  ASSERT_NE(component, nullptr);
  EXPECT_NE(dynamic_cast<Halvane*>(component), nullptr);
  EXPECT_NE(dynamic_cast<CvodePort*>(component), nullptr);
  EXPECT_NE(dynamic_cast<neo::cca::ComponentRelease*>(component), nullptr);
  // The object belongs to whoever called the factory. Deleting it through the Component base needs
  // a virtual destructor there.
  delete component;
}

TEST(Registration, SetServicesRegistersReleaseThenFourUsesPortsThenProvidesTheSolver) {
  Harness h;
  // The whole call log is compared, so the order counts as well as the contents. Another uses port
  // or a reordered call has to be entered here.
  const std::vector<std::string> expected = {
      "registerForRelease",
      "registerUsesPort DenseJacobian DensePort",
      "registerUsesPort Band BandPort",
      "registerUsesPort Diag DiagPort",
      "registerUsesPort Spgmr SpgmrPort",
      "addProvidesPort ODESolver CvodePort",
  };
  EXPECT_EQ(h.solver_services->calls(), expected);
  EXPECT_EQ(h.solver_services->releaseTarget(), static_cast<neo::cca::ComponentRelease*>(h.solver));
  // The one port part, shared by the solver port and the (never offered) diagonal port.
  neo::cca::Port* provided = h.solver_services->providedPort("ODESolver");
  // This conversion compiles only while the port base is shared. With a separate copy under each
  // port type it would be ambiguous.
  EXPECT_EQ(provided, static_cast<neo::cca::Port*>(h.solver));
  EXPECT_EQ(dynamic_cast<CvodePort*>(provided), static_cast<CvodePort*>(h.solver));
  EXPECT_EQ(dynamic_cast<DiagPort*>(provided), static_cast<DiagPort*>(h.solver));
  EXPECT_EQ(h.solver->services, h.solver_services);
}

TEST(Registration, ASecondSetServicesRegistersAgainWithTheNewServices) {
  framework::InstanceServices first("first"), second("second");
  ProbedHalvane component;
  component.setServices(&first);
  component.setServices(&second);
  EXPECT_EQ(component.services, &second);
  // The second registration repeats the full sequence, with nothing skipped because it was done
  // before. The component keeps just the latest services pointer, so the release below has to name
  // the second one.
  EXPECT_EQ(second.calls(), first.calls());
  EXPECT_EQ(second.providedPort("ODESolver"), static_cast<neo::cca::Port*>(&component));
  component.releaseServices(&second);
  EXPECT_EQ(second.providedPort("ODESolver"), nullptr);
}

// After setup, releaseServices gives back what free has not, then withdraws
// the solver port. The services object stands alone here, so that no
// framework teardown releases a second time.
TEST(Registration, ReleaseServicesReleasesOnlyThePortStillHeld) {
  for (bool freed : {false, true}) {
    SCOPED_TRACE(freed ? "after free" : "without free");
    // Services and problem are declared before the solver and so outlive it, as the solver holds
    // pointers to both.
    framework::InstanceServices services("solver");
    BandProblem problem;
    ProbedHalvane solver;
    solver.setServices(&services);
    services.connect("Band", static_cast<BandPort*>(&problem));
    PropObj* props = solver.get_PropObj();
    props->setProp("N", 3);
    props->setProp("LinearSolver", std::string("BAND"));
    props->setProp("PrintStats", 0);
    std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
    ASSERT_EQ(solver.setup(y0.data(), tol.data(), nullptr, nullptr), 0);
    if (freed) solver.free();
    // Marks the end of the log, so that the comparison covers just the calls made by
    // releaseServices.
    const size_t before = services.calls().size();
    solver.releaseServices(&services);
    std::vector<std::string> tail(services.calls().begin() + before, services.calls().end());
    std::vector<std::string> expected;
    // Without free the band port goes back first and the solver port is withdrawn after it. After
    // free there is no port left to give back.
    if (!freed) expected.push_back("releasePort Band");
    expected.push_back("removeProvidesPort ODESolver");
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(services.getPortCalls("Band"), 1);
    // One release in both passes: either free or releaseServices gives the port back, not both.
    EXPECT_EQ(services.releasePortCalls("Band"), 1);
    EXPECT_EQ(solver.band_port, nullptr);
    EXPECT_EQ(solver.services, nullptr);
    EXPECT_EQ(services.providedPort("ODESolver"), nullptr);
    EXPECT_TRUE(services.errors().empty());
  }
}

TEST(Registration, FDiagOfTheComponentLeavesItsArgumentsAlone) {
  Halvane component;
  double y[2] = {1.0, 2.0}, ydot[2] = {3.0, 4.0};
  // A view on the caller's array. Its three modifying methods fail the test when called, so f_diag
  // may at most read through it.
  struct Fixed : cca_vec {
    double* p;
    explicit Fixed(double* q) : p(q) {}
    double* get_data() override { return p; }
    int get_size() override { return 2; }
    void set_size(int) override { ADD_FAILURE(); }
    int put_data(double*, int) override {
      ADD_FAILURE();
      return -1;
    }
    int copy_data(cca_vec*) override {
      ADD_FAILURE();
      return -1;
    }
  } y_view(y), ydot_view(ydot);
  component.f_diag(2, 0.5, &y_view, &ydot_view, nullptr);
  // A negative size with null vectors would crash an f_diag that looked at its arguments.
  component.f_diag(-1, 0.0, nullptr, nullptr, nullptr);
  EXPECT_EQ(y[0], 1.0);
  EXPECT_EQ(y[1], 2.0);
  EXPECT_EQ(ydot[0], 3.0);
  EXPECT_EQ(ydot[1], 4.0);
}

// Output of a statement that ends the process, read back from a file the
// forked child wrote its standard output into.
class ProcessEnd : public testing::Test {
 protected:
  void SetUp() override {
    // The fast style forks at the statement, so the child sees the same component and the same
    // path. The threadsafe style would run the test again from the start, and SetUp would create
    // another file.
    GTEST_FLAG_SET(death_test_style, "fast");
    // mkstemp writes the chosen name over the X characters, so the template has to sit in a
    // writable buffer. It takes 26 of the 64 bytes, the closing zero included.
    std::strcpy(path, "/tmp/halvane-shell-XXXXXX");
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Only the name is needed from here on: the child reopens the file by its path and the parent
    // reads it the same way.
    close(fd);
  }
  void TearDown() override { unlink(path); }
  // In the child: standard output goes to the file.
  void redirect_stdout() const {
    // The child inherits text still buffered in the parent. Flushing first sends that text to the
    // old destination instead of the file.
    std::fflush(stdout);
    FILE* file = std::freopen(path, "w", stdout);
    if (file == nullptr) std::abort();
  }
  std::string written() const {
    std::string text;
    if (FILE* file = std::fopen(path, "r")) {
      char buffer[256];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
      std::fclose(file);
    }
    return text;
  }
  char path[64];
};

TEST_F(ProcessEnd, NullServicesPrintsOneLineOnStandardOutputThenAborts) {
  Halvane component;
  // The pattern covers standard error and allows nothing there. The message is looked for in the
  // file instead.
  EXPECT_EXIT(
      {
        redirect_stdout();
        component.setServices(nullptr);
      },
      testing::KilledBySignal(SIGABRT), "^$");
  // In the child standard output is a file and therefore fully buffered, and abort need not flush
  // it. The line gets here only if it is flushed before the abort.
  EXPECT_EQ(written(), "Got a NULL instead of a ::neo::gov::cca::Services pointer, aborting\n");
  EXPECT_EQ(written(), std::string(component::messages::kNullServices) + "\n");
}

TEST_F(ProcessEnd, ReleaseWithForeignOrNullServicesAbortsWithoutAWord) {
  Harness h;
  framework::InstanceServices foreign("foreign");
  // Both pointers differ from the services the harness registered with, and either mismatch has to
  // end the process without a message.
  for (neo::cca::Services* wrong :
       {static_cast<neo::cca::Services*>(&foreign), static_cast<neo::cca::Services*>(nullptr)}) {
    EXPECT_EXIT(
        {
          redirect_stdout();
          h.solver->releaseServices(wrong);
        },
        testing::KilledBySignal(SIGABRT), "^$");
    // Opening with "w" empties the file, so each pass reads what its own child wrote.
    EXPECT_EQ(written(), "");
  }
  // Nothing was withdrawn in this process.
  EXPECT_NE(h.solver_services->providedPort("ODESolver"), nullptr);
}

// A services object whose first call throws.
class ThrowingServices : public neo::cca::Services {
 public:
  neo::cca::Port* getPort(const std::string&) override { return nullptr; }
  void releasePort(const std::string&) override {}
  void registerUsesPort(const std::string&, const std::string&) override {}
  void addProvidesPort(neo::cca::Port*, const std::string&, const std::string&) override {}
  void removeProvidesPort(const std::string&) override { throw std::runtime_error("remove"); }
  // Registration begins with this call, so the exception leaves setServices with nothing
  // registered.
  void registerForRelease(neo::cca::ComponentRelease*) override {
    throw std::runtime_error("register");
  }
};

TEST_F(ProcessEnd, AnExceptionFromTheFrameworkDuringRegistrationEndsTheProcess) {
  // The empty pattern accepts any message. An exception that escapes the statement counts as a
  // failed death test in gtest, so the process has to end inside setServices.
  EXPECT_DEATH(
      {
        Halvane component;
        ThrowingServices services;
        component.setServices(&services);
      },
      "");
}

TEST_F(ProcessEnd, APortThatIsMissingOrOfAnotherTypeEndsSetupInTheCastCheck) {
  Harness h;
  h.configure(3, "DENSE");
  std::vector<double> y0 = ones(3);
  // Nothing connected to "DenseJacobian".
  EXPECT_DEATH(h.port->setup(y0.data(), nullptr, nullptr, nullptr),
               "uses port \"DenseJacobian\" of instance \"solver\" is not connected(.|\n)*"
               "Bad dynamic cast");
  // A diagonal problem wired to the dense uses port behind the framework's type check.
  DiagProblem wrong;
  h.solver_services->connect("DenseJacobian", static_cast<DiagPort*>(&wrong));
  EXPECT_DEATH(h.port->setup(y0.data(), nullptr, nullptr, nullptr), "Bad dynamic cast");
  // Cuts the connection before the local problem goes out of scope, which happens before the
  // harness is torn down.
  h.solver_services->disconnect("DenseJacobian");
}

}  // namespace
}  // namespace halvane_test
