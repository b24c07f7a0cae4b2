// The host under mpirun: MPI started once per process, the ranks' agreement
// on every fault, and the gathering of the distributed solution on rank 0.
#include <mpi.h>

#include <cstdlib>
#include <string>

#include "framework/MpiService.h"
#include "host/messages.h"
#include "host/parallel/Parallel.h"
#include "host/parallel/parallel_messages.h"

namespace host {

namespace {

// Open MPI's, MPICH's and PMIx's launchers name the size of the run in the
// environment of every process they start.
bool started_by_mpirun() {
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "PMIX_RANK"}) {
    if (std::getenv(name) != nullptr) return true;
  }
  return false;
}

class MpiParallel : public Parallel {
 public:
  // owns_mpi: MPI was started for this object, and ends with it.
  explicit MpiParallel(bool owns_mpi) : owns_mpi_(owns_mpi) {
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &size_);
  }
  ~MpiParallel() override {
    if (owns_mpi_) MPI_Finalize();
  }

  int rank() const override { return rank_; }
  int size() const override { return size_; }
  long comm() const override { return static_cast<long>(MPI_Comm_c2f(MPI_COMM_WORLD)); }

  bool agree(bool ok, std::string& error) override {
    // The lowest failing rank that has a message, else the lowest failing
    // one: after an earlier agreement only the reporting rank kept its
    // message, and it must stay the one that reports. 2 size when none failed.
    int mine = ok ? 2 * size_ : error.empty() ? size_ + rank_ : rank_;
    int first = 2 * size_;
    MPI_Allreduce(&mine, &first, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    if (first == 2 * size_) return true;
    if (first != rank_) error.clear();
    return false;
  }

  neo::cca::Component* new_mpi_service() override {
    return new framework::MpiService(MPI_COMM_WORLD);
  }

  bool set_shares(long global_n, const std::vector<long>& indices, std::string& error) override {
    const int local = static_cast<int>(indices.size());
    local_count_ = local;
    counts_.assign(size_, 0);
    MPI_Gather(&local, 1, MPI_INT, counts_.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
    offsets_.assign(size_, 0);
    long total = 0;
    for (int r = 0; r < size_; ++r) {
      offsets_[r] = static_cast<int>(total);
      total += counts_[r];
    }
    order_.assign(rank_ == 0 ? total : 0, 0);
    MPI_Gatherv(indices.data(), local, MPI_LONG, order_.data(), counts_.data(), offsets_.data(),
                MPI_LONG, 0, MPI_COMM_WORLD);
    int fault = 0;  // 1: the lengths, 2: the indices
    if (rank_ == 0) {
      if (total != global_n) {
        fault = 1;
      } else {
        std::vector<char> seen(global_n, 0);
        for (long index : order_) {
          if (index < 0 || index >= global_n || seen[index]) {
            fault = 2;
            break;
          }
          seen[index] = 1;
        }
      }
      if (fault == 1) {
        std::string lengths;
        for (int r = 0; r < size_; ++r) lengths += (r ? " " : "") + std::to_string(counts_[r]);
        error = format(messages::kSharesLength, total, global_n, lengths.c_str());
      } else if (fault == 2) {
        error = format(messages::kSharesOverlap, global_n);
      }
    }
    MPI_Bcast(&fault, 1, MPI_INT, 0, MPI_COMM_WORLD);
    return fault == 0;
  }

  void gather(const double* local, std::vector<double>& whole) override {
    buffer_.resize(rank_ == 0 ? order_.size() : 0);
    MPI_Gatherv(local, local_count_, MPI_DOUBLE, buffer_.data(), counts_.data(), offsets_.data(),
                MPI_DOUBLE, 0, MPI_COMM_WORLD);
    if (rank_ != 0) {
      whole.clear();
      return;
    }
    whole.resize(order_.size());
    for (size_t i = 0; i < order_.size(); ++i) whole[order_[i]] = buffer_[i];
  }

 private:
  bool owns_mpi_;
  int rank_ = 0;
  int size_ = 1;
  int local_count_ = 0;
  std::vector<int> counts_;   // rank 0: each rank's share
  std::vector<int> offsets_;  // rank 0: where each rank's share starts in order_
  std::vector<long> order_;   // rank 0: the global index of every gathered value
  std::vector<double> buffer_;
};

}  // namespace

std::unique_ptr<Parallel> start_parallel(int& argc, char**& argv) {
  if (!started_by_mpirun()) return nullptr;
  MPI_Init(&argc, &argv);
  return std::make_unique<MpiParallel>(true);
}

std::unique_ptr<Parallel> join_parallel() {
  int initialised = 0;
  MPI_Initialized(&initialised);
  if (!initialised) return nullptr;
  return std::make_unique<MpiParallel>(false);
}

}  // namespace host
