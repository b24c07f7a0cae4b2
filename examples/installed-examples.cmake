# The example problem components, built against an installed Halvane, each in
# one line. Installed as share/halvane/examples/CMakeLists.txt:
#
#   cmake -S <prefix>/share/halvane/examples -B build -DCMAKE_PREFIX_PATH=<prefix>
#   cmake --build build
#   halvane-host <prefix>/share/halvane/examples/decay/decay.toml --lib-dir build
#
# Copy one of the folders and this file's line for it to start a problem of
# your own.
cmake_minimum_required(VERSION 3.25)
project(HalvaneExamples LANGUAGES C CXX)  # C: MPI's C interface, for diurnal

find_package(Halvane REQUIRED)

halvane_add_problem(kinetics kinetics/kinetics_model.cpp kinetics/kinetics_component.cpp)
halvane_add_problem(advdiff advdiff/advdiff_model.cpp advdiff/advdiff_component.cpp)
halvane_add_problem(diurnal diurnal/diurnal_model.cpp diurnal/diurnal_component.cpp)
# As in the source tree: spread over MPI ranks when MPI is there (the blocks'
# edges go to the neighbours); without it the problem runs on one rank only.
find_package(MPI COMPONENTS C)
if(MPI_C_FOUND)
  target_sources(diurnal PRIVATE diurnal/diurnal_halo.cpp)
  target_link_libraries(diurnal PRIVATE MPI::MPI_C)
  target_compile_definitions(diurnal PRIVATE DIURNAL_WITH_MPI OMPI_SKIP_MPICXX MPICH_SKIP_MPICXX)
else()
  message(STATUS "MPI not found: diurnal runs on one rank only")
endif()
halvane_add_problem(decay decay/decay_model.cpp decay/decay_component.cpp)
halvane_add_problem(chain chain/chain_model.cpp chain/chain_component.cpp)
halvane_add_problem(hydrogen hydrogen/hydrogen_data.cpp hydrogen/hydrogen_rates.cpp
  hydrogen/hydrogen_rhs.cpp hydrogen/hydrogen_jacobian.cpp hydrogen/hydrogen_model.cpp
  hydrogen/hydrogen_component.cpp)
halvane_add_problem(ball ball/ball_model.cpp ball/ball_component.cpp)
