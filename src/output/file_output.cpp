/*
 * Defines the sink's constructor, which keeps none of its arguments, and the factory that always
 * builds that one sink.
 */
#include "output/file_output.hpp"

namespace nerix {

file_output_hdf5::file_output_hdf5(std::string_view, const grid&, std::int32_t) {}

std::unique_ptr<file_output> make_file_output(std::string_view file_name, const grid& plain,
                                              std::int32_t n_steps) {
  return std::make_unique<file_output_hdf5>(file_name, plain, n_steps);
}

}  // namespace nerix
