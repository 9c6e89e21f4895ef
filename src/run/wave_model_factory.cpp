#include "run/wave_model_factory.hpp"

#include <optional>
#include <string_view>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/stop_request.hpp"
#include "framework/text.hpp"
#include "hosm/kinematics_hosm_accurate.hpp"
#include "hosm/wave_model_hosm.hpp"
#include "regular_waves/kinematics_regular.hpp"
#include "regular_waves/wave_limits.hpp"
#include "regular_waves/wave_model_regular.hpp"
#include "second_order/kinematics_secondorder.hpp"
#include "second_order/wave_model_secondorder.hpp"
#include "second_order/wave_model_secondorderode.hpp"
#include "wave_models/kinematics_linear.hpp"

namespace nerix {
namespace {

struct model_inputs {
  const input_parameters& input;
  const grid& plain;
  const grid& dealiased;
  fft_layer& fft;
  const initial_condition* ic;
};

const initial_condition& need_initial_condition(const model_inputs& in) {
  if (in.ic == nullptr) {
    print_line("Error: The solver ", rtrim(in.input.NML.SOLVER), " needs an initial condition (ITYPE).");
    error_stop();
  }
  return *in.ic;
}

run_models make_linear(const model_inputs& in) {
  run_models r;
  const spectrum2d a = need_initial_condition(in).spectral_amplitudes();
  poll_stop_request();  // between the parts of the set-up, each a pass over large arrays
  r.model = std::make_unique<wave_model_linear>(in.input, in.plain, in.dealiased, in.fft, a);
  poll_stop_request();
  r.kin = std::make_unique<kinematics_linear>(*r.model);
  r.order = in.input.NML.M;
  return r;
}

// The amplitudes on which the second-order models judge the size of their bound waves: those
// without random amplitude factors for a sea of random phases, none for a sea that carries its
// own phases (judged on its waves as they are).
std::optional<const_spectrum_view> rms_view(const sea_amplitudes& sea) {
  if (sea.rms) return const_spectrum_view(*sea.rms);
  return std::nullopt;
}

// HOSM starts from the elevation and surface potential of the initial sea: its linear waves, or
// (INIT_SECONDORDER) those waves with their second-order bound waves.
run_models make_hosm(const model_inputs& in) {
  const initial_condition& ic = need_initial_condition(in);
  field2d eta0(in.plain.nx, in.plain.ny);
  field2d psi0(in.plain.nx, in.plain.ny);
  if (in.input.NML.INIT_SECONDORDER) {
    const sea_amplitudes sea = ic.amplitudes_and_rms();
    second_order_initial_surface(in.input, in.plain, in.dealiased, in.fft, sea.a, rms_view(sea), eta0, psi0);
  } else
    ic.initial_surface_into(eta0, psi0);
  poll_stop_request();  // between the parts of the set-up, each a pass over large arrays
  run_models r;
  auto model = std::make_unique<wave_model_hosm>(in.input, in.plain, in.dealiased, in.fft, eta0, psi0);
  poll_stop_request();
  r.kin = std::make_unique<kinematics_hosm_accurate>(*model);
  r.model = std::move(model);
  r.order = in.input.NML.M;
  return r;
}

// A steady regular wave, from Stokes theory or from the stream-function solution, built from
// WAVE_HEIGHT, WAVE_LENGTH, WAVE_DIR and ORDER; it needs no initial sea. The SWD header records
// ORDER for Stokes and -1 (a numerical solution) for Fenton.
run_models make_regular(const model_inputs& in, regular_wave_theory theory, std::int32_t order) {
  run_models r;
  auto model = std::make_unique<wave_model_regular>(in.input, in.plain, in.fft, theory);
  r.kin = std::make_unique<kinematics_regular>(*model);
  r.model = std::move(model);
  r.order = order;
  return r;
}

run_models make_stokes(const model_inputs& in) {
  return make_regular(in, regular_wave_theory::stokes, in.input.NML.ORDER);
}

run_models make_fenton(const model_inputs& in) { return make_regular(in, regular_wave_theory::fenton, -1); }

// The second-order solvers carry their own linear waves; the driver keeps a companion linear
// model of the same amplitudes for the second-order kinematics, advanced at every update.
template <class model_type>
run_models make_second_order_model(const model_inputs& in) {
  const initial_condition& ic = need_initial_condition(in);
  // One evaluation of the sea serves both models: a spectrum or state file is read once.
  const sea_amplitudes sea = ic.amplitudes_and_rms();
  poll_stop_request();  // between the parts of the set-up, each a pass over large arrays
  run_models r;
  r.companion = std::make_unique<wave_model_linear>(in.input, in.plain, in.dealiased, in.fft, sea.a);
  poll_stop_request();
  r.model = std::make_unique<model_type>(in.input, in.plain, in.dealiased, in.fft, sea.a, rms_view(sea));
  poll_stop_request();
  r.kin = std::make_unique<kinematics_secondorder>(*r.model, *r.companion);
  r.order = in.input.NML.M;
  return r;
}

struct solver_entry {
  std::string_view name;
  run_models (*make)(const model_inputs&);
};

const solver_entry solver_table[] = {
    {"Linear", make_linear},
    {"SecondOrder", make_second_order_model<wave_model_secondorder>},
    {"SecondOrderODE", make_second_order_model<wave_model_secondorderode>},
    {"HOSM", make_hosm},
    {"Stokes", make_stokes},
    {"Fenton", make_fenton},
};

}  // namespace

run_models make_wave_model(const input_parameters& input, const grid& plain, const grid& dealiased,
                           fft_layer& fft, const initial_condition* ic) {
  const model_inputs in{input, plain, dealiased, fft, ic};
  for (const solver_entry& entry : solver_table) {
    if (!same_text(input.NML.SOLVER, entry.name)) continue;
    run_models r = entry.make(in);
    // A Stokes start is judged on the sea the model carries at t = 0, whatever the path it came
    // by: the series itself where it does not hold, the bound waves a second-order model adds to
    // each of its harmonics, the grid it may not fit.
    if (input.NML.ITYPE == 101) check_stokes_start_height(input, plain, r.model->get_eta_hat());
    return r;
  }
  print_line("Error: Unknown solver ", rtrim(input.NML.SOLVER), ".");
  error_stop();
}

}  // namespace nerix
