#include "run/run_simulation.hpp"

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

#include "framework/entry.hpp"
#include "framework/fatal.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/platform.hpp"
#include "framework/stop_request.hpp"
#include "framework/text.hpp"
#include "initial_conditions/initial_condition.hpp"
#include "numerics/fft.hpp"
#include "numerics/grid.hpp"
#include "numerics/random.hpp"
#include "output/output_schedule.hpp"
#include "output/screening.hpp"
#include "output/time_save.hpp"
#include "run/judgement/energy_judgement.hpp"
#include "run/memory_estimate.hpp"
#include "run/judgement/shallowest_water.hpp"
#include "run/wave_model_factory.hpp"
#include "run/judgement/written_potential.hpp"

namespace nerix {
namespace {

// Tolerance events (the integrator reported its tolerances too small and enlarged them) are
// counted over the whole process, across the runs of the seed loop: a sea that keeps needing
// looser tolerances is cut off however its runs are split. State that outlives a run.
int tolerance_events = 0;
constexpr int max_tolerance_events = 20;

// What the recorder reads of the sea state at a spatial output: the model's elevation spectra
// and the potential at z = 0 from its kinematics, which the driver has brought to the model's
// time.
class model_output_source final : public spatial_output_source {
 public:
  model_output_source(wave_model& model, kinematics& kin) : model_(model), kin_(kin) {}
  double time() const override { return model_.t; }
  void eta_hat(spectrum_view out) override { model_.get_eta_hat_into(out); }
  void eta_t_hat(spectrum_view out) override { model_.get_eta_t_hat_into(out); }
  void phi_hat_surface(spectrum_view out) override { kin_.get_phi_hat_into(0.0, out); }
  void phi_t_hat_surface(spectrum_view out) override { kin_.get_phi_t_hat_into(0.0, out); }

 private:
  wave_model& model_;
  kinematics& kin_;
};

bool is_second_order(const input_parameters& in) {
  return same_text(in.NML.SOLVER, "SecondOrder") || same_text(in.NML.SOLVER, "SecondOrderODE");
}

std::string tolerance_text(double value) { return fmt_e(value, 9, 2); }

// A state that is no longer finite (an integration gone unstable, a sea far too steep for its
// model) ends the run before anything of it is recorded; the steps written before stay whole.
void require_finite_state(wave_model& model) {
  if (!model.state_is_finite()) stop_solution_not_finite(model.t);
}

// A surface below the sea bed ends the run the same way: none of the models has a dry bed, so
// such a sea is not the one asked for, whichever path (spectrum, state file, integration) led to it.
void require_surface_above_bed(wave_model& model) {
  if (const auto below = model.lowest_below_bed()) stop_surface_below_bed(model.t, *below);
}

// Every output time is judged before anything of it is recorded: a state that is no longer
// finite, then energy that a sea without forcing has gained from nothing (or lost), then a
// surface below the bed (which such a growth may reach, and which would name the wrong cause).
void require_sound_state(wave_model& model, std::optional<energy_judgement>& energy) {
  require_finite_state(model);
  if (energy) energy->judge(model);
  require_surface_above_bed(model);
}

// The screening of the structures (with its structures file read), when SCREENING asks for it.
std::unique_ptr<screening> make_screening(const input_parameters& in, const grid& plain) {
  const namelist_record& nml = in.NML;
  if (nml.SCREENING == 0) return nullptr;
  return std::make_unique<screening>(in, plain, spatial_output_interval(nml.SF_NOUT, nml.TS_NOUT, nml.TMAX));
}

// The time loop of one run: steps the model through the recorder's output times and records
// each time it reached. Holds references to the run's objects, which outlive it.
class time_loop {
 public:
  time_loop(const input_parameters& in, const grid& plain, run_models& models, time_save& record,
            std::unique_ptr<screening> screen)
      : in_(in),
        models_(models),
        model_(*models.model),
        record_(record),
        source_(model_, *models.kin),
        screen_(std::move(screen)),
        energy_(energy_judgement::for_run(in, model_)),
        potential_(written_potential_judgement::for_run(in, plain)) {
    if (screen_) {
      screen_eta_.resize(plain.nx, plain.ny);
      screen_psi_.resize(plain.nx, plain.ny);
    }
  }

  // Runs the loop; returns the run status: 0 when every output time was reached, 1 when the loop
  // ended early (solver failure, or tolerances at their limits). A stop request heard at a safe
  // point (an integrator's step, a kinematics stage, the second-order sums of an advance) ends the
  // run at the time reached, saying whether an output step was written before it.
  int run(platform& os, double cpu_start) {
    try {
      return run_steps(os, cpu_start);
    } catch (const stop_requested& stop) {
      stop_run_on_signal(stop.time().value_or(model_.t), steps_written_);
    }
  }

 private:
  int run_steps(platform& os, double cpu_start) {
    const bool show_progress = in_.NML.N_RAND_SEEDS == 1;
    if (show_progress) record_.show_progress(0.0, 0.0);
    const auto times = record_.output_times();
    // The first output time is the initial state, recorded without advancing the model. With no
    // output time at all there is nothing to record and the run goes straight to its end.
    if (!times.empty()) {
      require_sound_state(model_, energy_);
      if (times[0].sf) {
        update_kinematics(0.0);
        if (potential_) potential_->judge(model_, *models_.kin);
        record_.write_output_sf(source_);
        steps_written_ = true;
      }
      if (times[0].ts) record_.write_output_ts(model_);
    }
    for (std::size_t i = 1; i < times.size(); ++i) {
      const double t = times[i].t;
      if (advance_to(t) != 0) return 1;
      require_sound_state(model_, energy_);
      record_output(times[i], t);
      if (show_progress) record_.show_progress(t, os.cpu_seconds() - cpu_start);
    }
    return 0;
  }

  // Advances the model to t; returns the run status after it (0 go on, 1 end the loop).
  int advance_to(double t) {
    stop_point(model_.t);  // a safe point of every model, the closed-form ones included
    model_.advance(t);
    // Tolerances too small: the integrator has enlarged them and stopped where it could not go
    // on. Advance again to the same output time from there, so that every announced output is
    // written; too many events, or tolerances beyond any use, end the run.
    while (model_.iflag == 3) {
      print_record("Error tolerances too small. New values are:");
      print_record("relT = " + tolerance_text(model_.relt));
      print_record("absT = " + tolerance_text(model_.abst));
      ++tolerance_events;
      if (tolerance_events > max_tolerance_events || model_.relt > max_tolerance ||
          model_.abst > max_tolerance) {
        print_record("Error tolerances reached maximum values. Exiting.");
        return 1;
      }
      model_.iflag = 1;
      model_.advance(t);
    }
    if (model_.iflag != 2) {
      print_record("Error in ode-solver, iflag = " + fmt_i(model_.iflag, 1));
      return 1;
    }
    return 0;
  }

  // The spatial output (with the screening step) and the time-series sample due at t.
  void record_output(const output_time& at, double t) {
    if (at.sf) {
      update_kinematics(t);
      if (potential_) potential_->judge(model_, *models_.kin);
      record_.write_output_sf(source_);
      steps_written_ = true;
      if (screen_) {
        model_.get_eta_into(screen_eta_);
        model_.get_psi_into(screen_psi_);
        screen_->step(t, screen_eta_, screen_psi_);
      }
    }
    if (at.ts) record_.write_output_ts(model_);
  }

  // Brings the kinematics (and the companion linear model of the second-order solvers) to t.
  void update_kinematics(double t) {
    if (models_.companion && is_second_order(in_)) models_.companion->advance(t);
    models_.kin->update(t);
  }

  const input_parameters& in_;
  run_models& models_;
  wave_model& model_;
  time_save& record_;
  model_output_source source_;
  std::unique_ptr<screening> screen_;
  field2d screen_eta_, screen_psi_;
  std::optional<energy_judgement> energy_;  // the initial state's energy, when the run is judged
  // The potential at z = 0 of a HOSM run, judged before each spatial output writes it.
  std::optional<written_potential_judgement> potential_;
  bool steps_written_ = false;  // a spatial output step is whole in the output
};

}  // namespace

int tolerance_event_count() { return tolerance_events; }

void set_tolerance_event_count(int count) { tolerance_events = count; }

int run_simulation(const input_parameters& in, std::string_view version) {
  return run_simulation_with_models(in, version, make_wave_model);
}

namespace {

int run_one(const input_parameters& in, std::string_view version, const wave_model_maker& make_models) {
  const namelist_record& nml = in.NML;
  platform& os = current_platform();
  // The set-up (the sea, the model with its coefficients and checks, the output names) can take
  // longer than the time loop: its processor time is told on a line of its own before the loop
  // starts, and "Time spent:" is the loop's.
  const double cpu_setup = os.cpu_seconds();
  // A stop request made while the input was read, or before this seed's run.
  poll_stop_request();
  check_run_memory(nml, current_platform().memory_limit());  // before anything is allocated

  // Set-up. The generator is seeded before the initial condition draws its phases, and the
  // transforms are planned before anything transforms a field. A stop request is heard between
  // its phases and inside their long loops, and ends the run before the SWD file is touched.
  const grid plain(nml.NX, nml.NY, nml.KXMAX, nml.KYMAX, 1, 1, nml.G, nml.H);
  const grid dealiased(nml.NX, nml.NY, nml.KXMAX, nml.KYMAX, nml.FX, nml.FY, nml.G, nml.H);
  poll_stop_request();
  random_stream random(nml.RAND_SEED);
  // The wisdom of the planning is kept only once the run has passed every check of its set-up,
  // below: a run refused on its input, its sea or its output names leaves the folder as it was.
  fft_layer fft(plain, dealiased, fft_wisdom_file, wisdom_export::by_caller);
  poll_stop_request();

  run_models models;
  {
    std::unique_ptr<initial_condition> ic;
    if (nml.ITYPE != 0) {
      ic = make_initial_condition(in, plain, fft, random);
      ic->set_shallowest_water(shallowest_water(in, plain, dealiased));
    }
    poll_stop_request();
    models = make_models(in, plain, dealiased, fft, ic.get());
  }  // the initial sea state is released once the model holds it
  poll_stop_request();

  // The structures file is the last input a run reads: every input file is read before the
  // recorder creates the output files, so a run that fails on its input leaves the results of an
  // earlier run of the same name as they were.
  std::unique_ptr<screening> screen = make_screening(in, plain);
  poll_stop_request();
  time_save record(in, plain, in.nml_text.value_or(std::string()), models.order, version);
  time_loop loop(in, plain, models, record, std::move(screen));
  fft.export_wisdom();

  const double cpu_start = os.cpu_seconds();
  print_record("Set-up time:" + fmt_f(cpu_start - cpu_setup, 8, 1) + " sec.");
  print_record("Starting integration in time...");
  const int status = loop.run(os, cpu_start);

  // End of the run, also after an early end of the loop.
  record.flush_output_ts();
  if (same_text(nml.SOLVER, "HOSM") || same_text(nml.SOLVER, "SecondOrderODE"))
    print_record(fmt_i(models.model->nfev, 8) + " function evaluations");
  const double cpu_used = os.cpu_seconds() - cpu_start;
  print_record("Time spent:" + fmt_f(cpu_used, 8, 1) + " sec.");
  record.output().write_run_info(in, plain, dealiased, cpu_used, models.model->nfev);
  // A run that ended early keeps the result of an earlier run of its name beside its own.
  record.close(status == 0 ? run_outcome::completed : run_outcome::failed);
  return status;
}

}  // namespace

int run_simulation_with_models(const input_parameters& in, std::string_view version,
                               const wave_model_maker& make_models) {
  // An allocation that fails although the estimate let the run start: the run's objects are
  // released by now, and the line at the program's end names the sizes of this run to reduce.
  try {
    return run_one(in, version, make_models);
  } catch (const stop_requested&) {
    // The time loop ends a run stopped there itself, at the time it reached.
    stop_run_during_setup();
  } catch (const std::bad_alloc&) {
    throw run_out_of_memory(sizes_to_reduce(in.NML));
  } catch (const std::length_error&) {
    throw run_out_of_memory(sizes_to_reduce(in.NML));
  }
}

}  // namespace nerix
