#pragma once
/// The memory a run needs, estimated from its sizes before anything is allocated.
///
/// A run whose arrays cannot fit in the machine's memory would otherwise die late: of a failed
/// allocation, or killed by the system after swapping for hours (allocations only reserve
/// address space; the pages are taken when first written). The estimate counts what the run
/// holds during its time loop, array by array as the code keeps them: the cached wavenumber and
/// coordinate arrays of both grids, the transform buffers and the transform library's tables,
/// the model's state, caches and work planes (and its companion linear model), the integrator's
/// vectors, the kinematics' fields and expansion planes, the variable depth's planes and its
/// bottom series (which grows with MB), the output step's spectra, the output schedule and the
/// time-series buffers, the Newton matrices of the stream-function wave, and 1 MiB for what the
/// libraries keep beside the arrays. It is an upper bound of what a run holds, within a few per
/// cent of it (the check of each kind of model in memory_estimate_test.cpp). Left out are the
/// initial sea state, released before the time loop while less is held, and the second-order
/// model's lists of interaction coefficients, which it keeps only where they fit in what the run
/// may still use (second_order.hpp).
#include <cstdint>
#include <string>
#include <vector>

#include "framework/platform.hpp"
#include "input/input_parameters.hpp"

namespace nerix {

/// One part of the estimate.
struct memory_term {
  std::string what;  ///< the arrays, e.g. "grids and transforms"
  std::string keys;  ///< the keys that size them, with their values ("nx = 256, fx = 3")
  double bytes = 0;  ///< in double precision: the product of 32-bit sizes may exceed 64 bits
};

/// The estimate of a run.
struct memory_estimate {
  std::vector<memory_term> terms;
  double total() const;
};

/// Estimates the memory of a run of the checked input `nml`.
memory_estimate estimate_run_memory(const namelist_record& nml);

/// Ends the run through the fatal path, before anything is allocated, when the estimate exceeds
/// `limit` bytes (0: unknown, nothing is refused). The message names the keys of the largest
/// parts (1 % of the estimate or more), the bytes needed and the bytes available.
void check_run_memory(const namelist_record& nml, std::uint64_t limit);

/// The same with the limit as the platform tells it (`platform::memory_limit`): first, for each
/// file of the limits (or of the memory the process holds) that could not be read, a warning that
/// names it, "Warning: Could not read <path> (<reason>); the memory this run may use is told
/// without it.", then the check against the limit found.
void check_run_memory(const namelist_record& nml, const memory_limit_reading& limit);

/// The sizes that the line of a failed allocation of the run asks to reduce, in the form of
/// `default_memory_sizes`: the bottom series (mb) beside them when the series is one of the parts
/// that `check_run_memory` would name.
std::string sizes_to_reduce(const namelist_record& nml);

}  // namespace nerix
