/*
 * Builds one JONSWAP sea and then gives the variance it puts in each mode. The constructor fixes
 * the spectral form first, then solves for the level alpha that yields HS, then describes the sea.
 * variances_by_system reads the stored parameters, so all three steps must finish before it is
 * called.
 */
#include "initial_conditions/initial_condition_jonswap.hpp"

#include "framework/stop_request.hpp"
#include "initial_conditions/spectrum.hpp"

namespace nerix {

initial_condition_jonswap::initial_condition_jonswap(const input_parameters& input, const grid& plain,
                                                     fft_layer& fft, random_stream& random)
    : spectral_initial_condition(input, plain, fft, random),
      kp_(input.NML.KPJ),
      hs_(input.NML.HS),
      gamma_(input.NML.GAMMAJ),
      kpx_(input.NML.KPJ),
      kpy_(0.0),
      spread_n_(plain.ndim == 1 ? 0 : input.NML.NJ),
      alpha_(0.0) {
  // Must run before level_for_height, so that alpha is solved with the same form that
  // jonswap_fmt() later gives variances_by_system.
  use_deep_water_when_infinite_depth();
  alpha_ = level_for_height(jonswap_fmt(), hs_, kp_, gamma_, g(), h(), 5.0, 4.0,
                            "HS, KPJ, GAMMAJ and JONSWAP_FMT");
  describe_sea(hs_and_nj_sea("JONSWAP spectrum", "the peak enhancement GAMMAJ", hs_, spread_n_, {{"", kp_}}));
}

field2d initial_condition_jonswap::variances_by_system(std::span<sea_part>) const {
  const grid& gr = plain_grid();
  field2d s(gr.nx, gr.ny);
  if (gr.ndim == 1) {
    for (int i = 0; i < gr.nx; ++i) {
      const double kx = gr.kx_vector_full[i];
      // Only kx > 0 keeps a variance. With nx = 8, transform order puts 0 at i = 0 and -4 dkx at i
      // = 4, so both stay 0.
      if (kx > 0.0) s(i, 0) = jonswap_k_general(jonswap_fmt(), kx, kp_, alpha_, gamma_, g(), h()) * gr.dkx;
    }
  } else {
    for (int i = 0; i < gr.nx; ++i) {
      // The stop request is checked once per kx column, not once per mode.
      poll_stop_request();  // a column of modes of a large grid at a time
      for (int j = 0; j < gr.ny; ++j) {
        // The density times the cell area dkx dky gives the variance of this one mode.
        s(i, j) = jonswap_kxky(jonswap_fmt(), gr.kx_vector_full[i], gr.ky_vector[j], kpx_, kpy_, alpha_,
                               gamma_, spread_n_, g(), h()) *
                  gr.dkx * gr.dky;
      }
    }
  }
  return s;
}

}  // namespace nerix
