/*
 * Builds the initial condition selected by the input's ITYPE by looking it up in a fixed table of
 * code and maker pairs, then calling that maker with the input, plain grid, FFT layer and random
 * stream. Code 3 chooses between the one- and two-dimensional spectrum-file seas by the grid's
 * dimension. An unknown code prints a message and stops the run.
 */
#include <array>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "initial_conditions/initial_condition.hpp"
#include "initial_conditions/initial_condition_crossingjonswap.hpp"
#include "initial_conditions/initial_condition_fromfile.hpp"
#include "initial_conditions/initial_condition_jonswap.hpp"
#include "initial_conditions/initial_condition_rest.hpp"
#include "initial_conditions/initial_condition_stokes.hpp"
#include "initial_conditions/initial_condition_torsethaugen.hpp"
#include "initial_conditions/initial_condition_wamspectrum.hpp"

namespace nerix {
namespace {

using maker = std::unique_ptr<initial_condition> (*)(const input_parameters&, const grid&, fft_layer&,
                                                     random_stream&);

// One template serves every class whose constructor takes these four arguments, so each can share
// the single function-pointer type `maker`.
template <class T>
std::unique_ptr<initial_condition> make(const input_parameters& input, const grid& plain, fft_layer& fft,
                                        random_stream& random) {
  return std::make_unique<T>(input, plain, fft, random);
}

// A spectrum file holds a frequency spectrum for a long-crested sea and a frequency-direction
// spectrum for a short-crested one: the grid's dimension decides which.
std::unique_ptr<initial_condition> make_spectrum_file_sea(const input_parameters& input, const grid& plain,
                                                          fft_layer& fft, random_stream& random) {
  if (plain.ndim == 1) return make<initial_condition_wamspectrum_1d>(input, plain, fft, random);
  return make<initial_condition_wamspectrum>(input, plain, fft, random);
}

struct entry {
  int itype;
  maker make;
};

// The codes are not contiguous (1 to 6, then 101), so a code such as 7 or 100 matches no entry.
constexpr std::array<entry, 7> initial_conditions{{
    {1, make<initial_condition_jonswap>},
    {2, make<initial_condition_fromfile>},
    {3, make_spectrum_file_sea},
    {4, make<initial_condition_torsethaugen>},
    {5, make<initial_condition_crossingjonswap>},
    {6, make<initial_condition_rest>},
    {101, make_initial_condition_stokes},
}};

}  // namespace

std::unique_ptr<initial_condition> make_initial_condition(const input_parameters& input, const grid& plain,
                                                          fft_layer& fft, random_stream& random) {
  // The table is scanned in order, so if two entries shared a code, the first would be used.
  for (const entry& e : initial_conditions)
    if (e.itype == input.NML.ITYPE) return e.make(input, plain, fft, random);
  print_line("Unknown choice of initial condition itype.");
  error_stop();
}

}  // namespace nerix
