#pragma once
/// Variable-order, variable-step Adams integrator ("ode113").
///
/// The Adams PECE method with local extrapolation, orders 1 to 12, in the modified divided
/// difference form of L. F. Shampine and M. K. Gordon, "Computer Solution of Ordinary
/// Differential Equations: the Initial Value Problem" (Freeman, 1975): a driver that checks the
/// call, restarts when needed, sets the error weights, steps until tout is passed and
/// interpolates back to it, limits the number of steps and suspects stiffness; a step that
/// chooses order and step size from error estimates at orders k-2, k-1, k (and k+1); and
/// round-off control near the machine precision.
///
/// Everything the method carries between calls lives in the object (about 22*neqn reals); no call
/// allocates. The columns of the difference table are zero-filled only when the order first
/// reaches them, so the memory of orders a run never uses is never touched (nor made resident).
///
/// Speed: around its two evaluations a step makes two passes over the state, each a single
/// vectorised sweep that holds a component's values in registers while it runs through the
/// columns of the difference table: the prediction, which first brings in the difference update
/// of the step before, and the error estimate, which also forms the corrected solution and its
/// error weights on trial. A third, read-only pass forms the estimate at order k+1 when the order
/// is to be chosen from it. Each component sees the operations of the method in their order, and
/// every norm keeps its order of summation, so the numbers are those of separate passes.
#include <array>
#include <cassert>
#include <memory>
#include <new>
#include <span>

#include "numerics/array2d.hpp"
#include "ode/ode_solver.hpp"

namespace nerix {

/// Adams PECE integrator of orders 1 to 12 with the DE status protocol.
class ode_solver_ode113 final : public ode_solver {
 public:
  /// Accepted steps one call may take before it gives up with status 4 or 5.
  static constexpr long default_step_limit = 500000;

  /// relerr, abserr: the tolerances (`RELT`, `ABST`); neqn: the length of the state vector.
  /// step_limit: accepted steps per call (the program's value unless a test needs a smaller one).
  ode_solver_ode113(double relerr, double abserr, int neqn, long step_limit = default_step_limit);

  /// Calls `drive` with the object's own status. The caller's t is not changed; the outcome
  /// carries the time reached.
  ode_outcome integrate(ode_rhs& f, std::span<double> y, std::span<double> yp, double t,
                        double tout) override;

  /// The DE driver. iflag on entry: 1 start from (t, y); 2 to 5 continue, in which case t must be
  /// the time the previous call returned (within 2^-52) and y is not read, the integration going
  /// on from the object's own solution (a change of direction restarts from y). On return:
  ///   2  t = tout; y and yp are the interpolated solution and its derivative at tout;
  ///   3  the tolerances were too small for the machine precision (or the step fell below
  ///      4u|x|): relerr and abserr are enlarged; t and y are the stopping point;
  ///   4  the step limit was reached: t and y are the stopping point;
  ///   5  as 4, and at least 50 consecutive steps were of order 4 or less (stiffness suspected);
  ///   6  invalid call (neqn < 1, |t - tout| < 2^-52, a negative or all-zero tolerance, a t that
  ///      is not the last returned time, or a status other than 1 to 5): nothing is changed, yp
  ///      included, and the status stays 6 for good.
  /// On 3, 4 and 5 yp holds the derivative of the last interpolation (zeros before the first).
  /// The object's status becomes iflag; relerr and abserr are the object's.
  void drive(ode_rhs& f, std::span<double> y, std::span<double> yp, double& t, double tout, int& iflag);

  /// Interpolates the stored solution to tout (y and ypout: neqn values each), from the
  /// difference table of the last accepted step; evaluates nothing.
  void interpolate(double tout, std::span<double> y, std::span<double> ypout) const;

  /// Time of the integrator's own solution (at or beyond the last output time).
  double solution_time() const { return x_; }
  /// Order of the last accepted step (0 before the first).
  int last_order() const { return kold_; }
  /// Order the next step will use.
  int next_order() const { return k_; }
  /// Step size the next step will try.
  double next_step_size() const { return h_; }
  /// Accepted steps of the last call.
  long steps_last_call() const { return steps_last_call_; }

 private:
  // Coefficient arrays indexed from 1 as in the method's formulas; the index shift lives here.
  template <int N>
  struct coefficients {
    std::array<double, N> a{};
    double& operator()(int i) {
      assert(i >= 1 && i <= N);
      return a[static_cast<std::size_t>(i - 1)];
    }
    double operator()(int i) const {
      assert(i >= 1 && i <= N);
      return a[static_cast<std::size_t>(i - 1)];
    }
  };

  static constexpr int phi_columns = 14;  // the differences up to order 12 + 2

  /// Column i (1..14) of the difference table phi(neqn, 14). The method's round-off columns 15
  /// and 16 are `phi15_` and `phi16_`.
  double* phi(int i) {
    assert(i >= 1 && i <= phi_columns);
    return phi_ + static_cast<std::size_t>(i - 1) * ld_;
  }
  const double* phi(int i) const {
    assert(i >= 1 && i <= phi_columns);
    return phi_ + static_cast<std::size_t>(i - 1) * ld_;
  }

  /// Takes one accepted step from (x_, yy_), retrying with smaller steps (and lower order) as
  /// needed, and returns false; returns true instead ("crash") when the step size or the tolerance
  /// is too small for the machine precision, with x_, yy_ and the difference table as they were
  /// and eps possibly enlarged. In turn: predict, evaluate, estimate the error, accept or reject
  /// (and retry); on acceptance correct and evaluate, choose the next order and step size, and
  /// leave the update of the differences pending for the next pass over the table.
  bool step(ode_rhs& f, double& eps);

  // Reciprocal weights of the mixed error test from the integrator's solution, and the weighted
  // norm of that solution (one pass).
  void set_error_weights();
  // Ends a call short of tout: y and t the integrator's solution and its time.
  void stop_at_solution(std::span<double> y, double& t);

  // Error estimates of a step attempt at orders k, k-1 and k-2 (erk, erkm1, erkm2) and the order
  // they favour.
  struct error_estimates {
    double err = 0.0;    // estimated local error of the step at order k
    double erk = 0.0;    // error estimate at order k (then of the order chosen for the next step)
    double erkm1 = 0.0;  // at order k-1 (k >= 2)
    double erkm2 = 0.0;  // at order k-2 (k >= 3)
    double absh = 0.0;   // |h| of the attempt
    int knew = 0;        // order favoured by the estimates (k or k-1; 1 after repeated failures)
  };
  // How the order of the next step changes.
  enum class order_change { raise, lower, keep, decide };

  // True ("crash") when the step size or the tolerance is below what the machine precision
  // resolves at x_: then h_ or eps is enlarged. Otherwise `round` is the round-off level of yy_.
  bool beyond_precision(double& eps, double& round);
  // First step of an integration: order 1, a step size from the size of the derivative, and
  // round-off control when the tolerance is near the round-off level.
  void first_step(ode_rhs& f, double eps, double p5eps, double round);
  // Coefficients alpha, beta, sigma, psi, v, w and g for the current step size and history.
  void step_coefficients();
  // The predicted differences and the predicted solution p_; the pending difference update of
  // the last accepted step is applied in the same pass.
  void predict();
  // x_ advanced by h_ and the derivative at the prediction in ypw_.
  void evaluate_prediction(ode_rhs& f);
  // Local error estimates at orders k-2, k-1 and k of the attempt. The same pass forms the
  // corrected solution on trial (in p_, and its round-off in phi16_), its error weights (in
  // inv_wt_next_) and its weighted norm, which `correct` takes over when the step is accepted.
  void estimate_errors(error_estimates& e);
  // Undoes a failed attempt and shrinks the step (and the order); true ("crash") when the step
  // can no longer be told apart from 0, with eps doubled.
  bool reject(error_estimates& e, double xold, int ifail, double p5eps, double& eps);
  // Takes the corrected solution of the accepted step into yy_ and evaluates the derivative there.
  void correct(ode_rhs& f);
  // The order change phase 1 and the estimates decide already.
  order_change order_from_estimates(const error_estimates& e);
  // The weighted sum of squares behind the estimate at order k+1, from the differences the
  // update of the accepted step is about to make (a read-only pass).
  double order_up_sum() const;
  // Applies the pending difference update of the last accepted step (order kold_) on its own,
  // when the call ends short of tout.
  void update_differences();
  // `interpolate` with the pending difference update applied in the same pass.
  void update_and_interpolate(double tout, std::span<double> y, std::span<double> ypout);
  // The interpolation pass; with Pending it also writes the updated columns of the table.
  template <bool Pending>
  void interpolation_pass(double tout, std::span<double> y, std::span<double> ypout) const;
  // Order of the next step.
  void choose_next_order(error_estimates& e, order_change change, double erkp1_sum);
  // Step size of the next step.
  void choose_next_step(const error_estimates& e, double p5eps);
  /// Weighted norm sqrt(sum over l of (z_l / wt_l)^2), with the reciprocal weights.
  double weighted_norm(const double* z) const;

  std::size_t n_;
  long step_limit_;

  // Method coefficients (see Shampine and Gordon, chapter 5).
  coefficients<12> alpha_, beta_, v_, w_, psi_;
  coefficients<13> sig_, g_;
  bool phase1_ = false;  // start-up phase: order rising and step doubling
  bool start_ = false;   // the next step is the first of an integration
  bool nornd_ = false;   // true: no round-off control (tolerance well above round-off)
  double x_ = 0.0;       // time of yy_
  double h_ = 0.0;       // step size of the next step
  double hold_ = 0.0;    // size of the last accepted step
  double told_ = 0.0;    // time returned by the last call
  double delsgn_ = 0.0;  // direction of the last integration (+1 or -1; 0 before the first)
  int ns_ = 0;           // steps taken with the current step size
  int k_ = 0;            // order of the next step
  int kold_ = 0;         // order of the last accepted step
  int isnold_ = 0;       // 1 after a call that ended with 2 to 5 (saved state that no decision reads)
  long steps_last_call_ = 0;

  // Within one call: the tolerance split of the weights, and whether inv_wt_ and yy_norm_ belong
  // to yy_ (after an accepted step they are the ones its estimate pass formed on trial).
  double releps_ = 0.0, abseps_ = 0.0;
  bool weights_current_ = false;
  double yy_norm_ = 0.0;     // weighted norm of yy_
  double trial_norm_ = 0.0;  // weighted norm of the corrected solution on trial
  // The differences of the last accepted step (of order kold_) are yet to be updated with its
  // derivative (in ypw_): the next prediction does it in its pass, the interpolation to tout (or
  // `update_differences`) when the call ends first. Never pending between calls.
  bool pending_update_ = false;

  // The 22 vectors of neqn values live in one block, ld_ values apart. ld_ is chosen so that the
  // vectors start in different 64-byte slots of a 4 KiB page: with a stride that is a multiple of
  // 4 KiB (neqn = 2 x 384 x 384 is one), the columns a step sweeps together would all map to the
  // same cache sets and their loads would wait on each other's stores (4K aliasing).
  std::size_t ld_;
  struct aligned_delete {
    void operator()(double* p) const noexcept { ::operator delete (p, std::align_val_t{64}); }
  };
  // Zero-filled when each part is first needed (the eight vectors at construction, the columns of
  // phi by `prepare_columns`), not on allocation.
  std::unique_ptr<double[], aligned_delete> store_;
  int prepared_columns_ = 0;  // leading columns of phi zero-filled so far
  // Zero-fills the columns of phi up to `last` (at most 14) that have not been prepared yet.
  void prepare_columns(int last);
  // yy_ and p_, inv_wt_ and inv_wt_next_, phi15_ and phi16_ trade places when a step is
  // accepted: the second of each pair holds what the accepted step's estimate pass formed.
  std::span<double> yy_;           // the integrator's solution at x_
  std::span<double> inv_wt_;       // reciprocal error weights (0 for a zero weight)
  std::span<double> inv_wt_next_;  // the weights of the corrected solution on trial
  std::span<double> p_;            // predicted solution, then the corrected one on trial
  std::span<double> ypw_;          // derivative work vector
  std::span<double> ypout_;        // derivative at tout of the last interpolation
  double* phi15_;                  // round-off of the last correction (round-off control only)
  double* phi16_;                  // round-off of the prediction, then that of the correction on trial
  double* phi_;                    // modified divided differences, neqn by 14, column by column
};

}  // namespace nerix
