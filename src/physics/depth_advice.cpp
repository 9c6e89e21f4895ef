/*
 * Finds other variable-depth choices that would pass the set-up checks on the run's own bed and
 * grid, and words them for a message. `candidates` builds two ordered lists: choices of the run's
 * own method and choices of the other method. `holds` builds a separate depth component for each
 * choice, on the same grids and FFT layer, and runs that method's checks on it. `first_that_holds`
 * keeps the first choice of each list that passes, so `choices_that_hold` returns at most two.
 * When none pass, `print_choices` rebuilds the lists so it can name what was tried.
 */
#include "physics/depth_advice.hpp"

#include <optional>
#include <utility>

#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "physics/blend_check.hpp"
#include "physics/depth.hpp"
#include "physics/dispersion_check.hpp"
#include "physics/series_check.hpp"

namespace nerix {
namespace {

// Reference depths nearer the shallowest depth, in the order they are tried; only those above the
// current alpha are used.
constexpr double nearer_alphas[] = {0.8, 0.9};

// An ALPHA_DEPTH the input check accepts and a varying bed can be fitted with.
bool usable_alpha(double alpha) { return alpha > 0.0 && alpha < 1.0; }

// The choices tried, of the run's own method and of the other (see the header); method 2 only
// where the run has a peak period to fit it to.
std::pair<std::vector<depth_choice>, std::vector<depth_choice>> candidates(const depth& d, double omegap) {
  const namelist_record& nml = d.input().NML;
  const bool peak = omegap > 0.0;
  std::vector<depth_choice> own, other;
  // With method 1, mb 2 then 1 are tried, skipping the run's own; for example, series_terms 2
  // leaves only mb = 1.
  if (d.method() == 1) {
    for (int mb : {2, 1})
      if (mb != d.series_terms()) own.push_back({1, mb, nml.ALPHA_DEPTH, true});
    // An alpha outside (0, 1) would make the fit of a varying bed singular, so 0.5 stands in as
    // the base alpha.
    const double alpha = usable_alpha(nml.ALPHA_DEPTH) ? nml.ALPHA_DEPTH : 0.5;
    if (peak) {
      other.push_back({2, nml.MB, alpha, false});
      for (double nearer : nearer_alphas)
        if (nearer > alpha) other.push_back({2, nml.MB, nearer, false});
    }
  } else {
    // Method 2 choices need a peak frequency to fit the weights to, so without one the own list
    // stays empty.
    if (peak)
      for (double nearer : nearer_alphas)
        if (nearer > nml.ALPHA_DEPTH) own.push_back({2, nml.MB, nearer, true});
    // The series of one or two terms only (see the header): the run's MB first where it is one.
    if (nml.MB == 1 || nml.MB == 2) other.push_back({1, nml.MB, nml.ALPHA_DEPTH, false});
    // For example, MB 2 gives the other list mb 2, then 1; MB 5 gives mb 1, then 2.
    for (int mb : {1, 2})
      if (mb != nml.MB) other.push_back({1, mb, nml.ALPHA_DEPTH, false});
  }
  return {own, other};
}

// Whether the choice holds on the bed and grid of `d` (see the header).
bool holds(const depth& d, fft_layer& fft, double omegap, std::span<const double> damping,
           const depth_choice& c) {
  // A copy of the input with the choice's keys, so the run's own input and component stay
  // untouched.
  input_parameters in = d.input();
  in.NML.VARDEPTH = c.vardepth;
  in.NML.MB = c.mb;
  in.NML.ALPHA_DEPTH = c.alpha;
  // Built on the same grids and FFT layer, so the choice is judged at the same resolution as the
  // run.
  depth other(in, d.plain_grid(), d.dealiased_grid(), fft);
  const bool peak = omegap > 0.0;
  if (c.vardepth == 1) {
    if (!series_carries(other, fft, damping)) return false;
    // Without a peak frequency, method 1 is judged on its series check alone.
    return !peak || series_wavelength_departure(other, c.mb, omegap).within_bound();
  }
  if (!peak || !other.fit_blend_quietly(omegap)) return false;
  const growth_verdict verdict =
      search_growing_wave(blend_wave_model(other, fft, damping), d.plain_grid(), fft);
  // A search that reached no verdict counts as not holding.
  if (!verdict.decided || verdict.wave) return false;
  return blend_wavelength_departure(other, omegap).within_bound();
}

std::optional<depth_choice> first_that_holds(const depth& d, fft_layer& fft, double omegap,
                                             std::span<const double> damping,
                                             const std::vector<depth_choice>& tried) {
  // List order decides which choice is named, since only the first that holds is returned.
  for (const depth_choice& c : tried)
    if (holds(d, fft, omegap, damping, c)) return c;
  return std::nullopt;
}

// "mb = 2 or 1", "vardepth = 2 with alpha_depth = 0.5, 0.8 or 0.9": the choices of one method.
std::string tried_words(const std::vector<depth_choice>& tried) {
  std::string words;
  for (std::size_t i = 0; i < tried.size(); ++i) {
    const depth_choice& c = tried[i];
    // For example, three alphas 0.5, 0.8, 0.9 give "0.5, 0.8 or 0.9".
    if (i > 0) words += i + 1 == tried.size() ? " or " : ", ";
    words += c.vardepth == 1 ? free_form(c.mb) : free_form_rounded(c.alpha, 4);
  }
  if (tried.empty()) return words;
  const depth_choice& c = tried.front();
  // The prefix comes from the first entry, because each list from `candidates` shares one method
  // and one `same_method`.
  if (c.vardepth == 1) return (c.same_method ? "" : "vardepth = 1 with ") + std::string("mb = ") + words;
  return (c.same_method ? "" : "vardepth = 2 with ") + std::string("alpha_depth = ") + words;
}

}  // namespace

std::string depth_choice::words() const {
  if (vardepth == 1) return (same_method ? "" : "vardepth = 1 with ") + std::string("mb = ") + free_form(mb);
  const std::string alpha_words = "alpha_depth = " + free_form_rounded(alpha, 4);
  return same_method ? alpha_words : "vardepth = 2 (" + alpha_words + ")";
}

std::vector<depth_choice> choices_that_hold(const depth& d, fft_layer& fft, double omegap,
                                            std::span<const double> damping) {
  // The own list is searched before the other, so the run's own method comes first in the result.
  const auto [own, other] = candidates(d, omegap);
  std::vector<depth_choice> found;
  if (const std::optional<depth_choice> c = first_that_holds(d, fft, omegap, damping, own))
    found.push_back(*c);
  if (const std::optional<depth_choice> c = first_that_holds(d, fft, omegap, damping, other))
    found.push_back(*c);
  return found;
}

std::string choices_sentence(const std::vector<depth_choice>& choices) {
  if (choices.empty()) return "";
  std::string sentence = choices[0].words() + " carries this bathymetry on this grid";
  for (std::size_t i = 1; i < choices.size(); ++i) sentence += "; so does " + choices[i].words();
  return sentence + ".";
}

void print_choices(const depth& d, double omegap, const std::vector<depth_choice>& choices, int indent) {
  const std::string margin(static_cast<std::size_t>(indent), ' ');
  if (choices.empty()) {
    // Nothing held, so the candidate lists are rebuilt only to name what was tried.
    const auto [own, other] = candidates(d, omegap);
    const std::string a = tried_words(own), b = tried_words(other);
    if (a.empty() && b.empty()) return;
    // For example, a method-1 run at mb 2 with no peak prints "No other choice (mb = 1) …".
    if (a.empty() || b.empty())
      print_line(margin, "No other choice (", a + b, ") carries this bathymetry on this grid.");
    else
      print_line(margin, "Neither ", a, " nor ", b, " carries this bathymetry on this grid.");
    return;
  }
  print_line(margin, choices_sentence(choices));
  print_line(margin,
             "(Each tried on this bed and grid: it lets no wave grow over tmax, and its waves of the peak");
  // The bound is a fraction, so it is shown as a percentage.
  print_line(margin, "period keep within ", free_form_rounded(100.0 * wavelength_departure_bound, 2),
             " % of their length in linear theory.)");
}

}  // namespace nerix
