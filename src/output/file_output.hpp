#pragma once
/// The grouped-dataset sink of the output recorder.
///
/// The recorder sends its secondary results (grid coordinates and wavenumbers, the output time
/// lists, point time series, surface statistics) as named datasets in named groups, and the run
/// driver adds a run-information record at the end. This program has one sink,
/// `file_output_hdf5`, which accepts every call and writes nothing: the SWD file and the
/// screening log are the run's written results. No ".h5" file is ever created.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "input/input_parameters.hpp"
#include "numerics/array2d.hpp"
#include "numerics/grid.hpp"

namespace nerix {

/// Abstract grouped-dataset sink. Names are plain texts; every array holds 8-byte reals.
class file_output {
 public:
  virtual ~file_output() = default;

  /// One spatial field of step `step` (1-based count of spatial outputs) in `group`.
  virtual void write_field_step(std::int32_t step, const_field_view field, std::string_view dataset,
                                std::string_view group) = 0;
  /// A two-dimensional dataset of any extents (x fastest).
  virtual void write_dataset_2d(const_field_view array, std::string_view dataset, std::string_view group) = 0;
  /// A one-dimensional dataset of any length.
  virtual void write_dataset_1d(std::span<const double> array, std::string_view dataset,
                                std::string_view group) = 0;
  /// The run-information record: input, both grids, processor time used [s], and the model's
  /// count of right-hand-side evaluations.
  virtual void write_run_info(const input_parameters& input, const grid& plain, const grid& dealiased,
                              double cpu_seconds, std::int32_t nfev) = 0;
  /// Ends the output; later calls are still accepted.
  virtual void close() = 0;
};

/// The program's one sink: accepts everything, writes nothing, opens no file, keeps no state.
class file_output_hdf5 final : public file_output {
 public:
  /// `file_name` would be the sink's file ("<OUTFILE>.h5"), `n_steps` the number of spatial
  /// outputs; none of them is kept.
  file_output_hdf5(std::string_view file_name, const grid& plain, std::int32_t n_steps);

  void write_field_step(std::int32_t, const_field_view, std::string_view, std::string_view) override {}
  void write_dataset_2d(const_field_view, std::string_view, std::string_view) override {}
  void write_dataset_1d(std::span<const double>, std::string_view, std::string_view) override {}
  void write_run_info(const input_parameters&, const grid&, const grid&, double, std::int32_t) override {}
  void close() override {}
};

/// Builds the run's sink (the program has exactly one kind). `file_name` is the whole name,
/// "<OUTFILE>.h5"; `n_steps` the number of spatial outputs.
std::unique_ptr<file_output> make_file_output(std::string_view file_name, const grid& plain,
                                              std::int32_t n_steps);

}  // namespace nerix
