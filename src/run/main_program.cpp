#include "run/main_program.hpp"

#include <limits>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/program_start.hpp"
#include "framework/run_services.hpp"
#include "framework/stop_request.hpp"
#include "framework/text.hpp"
#include "run/get_namelist.hpp"
#include "run/run_simulation.hpp"

namespace nerix {

std::string release_date(std::string_view build_date) {
  if (build_date.size() != 11) return std::string(build_date);
  std::string month(build_date.substr(0, 3));
  upcase(month);
  std::string date(build_date.substr(4, 2));
  date.append("-").append(month).append("-").append(build_date.substr(7, 4));
  return date;
}

program_identity nerix_identity(std::string_view build_date) {
  program_identity id;
  id.name = "NERIX";
  id.title = "Talvo Ondrix";
  id.version = std::string(program_version);
  id.release_date = release_date(build_date);
  return id;
}

void run_seeds(input_parameters& in, std::string_view version, const run_function& run) {
  const auto run_once = [&] {
    if (run(in, version) != 0) {
      print_line("Program exited with error.");
      error_stop();
    }
  };
  if (in.NML.N_RAND_SEEDS < 2) {
    run_once();
    return;
  }
  const std::string outfile(rtrim(in.NML.OUTFILE));
  const std::int32_t n = in.NML.N_RAND_SEEDS;
  // Every run's seed and the increment after the last run must stay a 32-bit integer.
  if (in.NML.RAND_SEED > std::numeric_limits<std::int32_t>::max() - n) {
    print_line("Error: Inconsistent input file:");
    print_line("       rand_seed = ", in.NML.RAND_SEED, " with n_rand_seeds = ", n,
               " takes the seed beyond the largest 32-bit integer ", std::numeric_limits<std::int32_t>::max(),
               ".");
    print_line("Illegal combination in input file.");
    error_stop();
  }
  for (std::int32_t k = 1; k <= n; ++k) {
    // The name is not cut: a cut name could make two seeds write the same files.
    in.NML.OUTFILE = seeded_outfile(outfile, in.NML.RAND_SEED);
    print_record("");
    print_record("Running rand_seed = " + std::to_string(in.NML.RAND_SEED));
    run_once();
    ++in.NML.RAND_SEED;
  }
}

void main_program(const std::vector<std::string>& args, const run_function& run) {
  input_parameters in;
  const program_identity identity = nerix_identity();

  int input_unit = 5;
  int print_unit = 6;
  unit_pair(1, input_unit, print_unit);
  std::string listing_name = identity.name + ".LIS";
  name_value_store("PUT", "OUTNAME", listing_name);
  // Opening the listing moves an earlier one to its backup, so an input file that is either is
  // refused first; the data files the input names are compared with every output once it is read.
  if (args.size() >= 2) refuse_input_file_as_listing(args[1], listing_name);
  program_start(identity, "SHORT");

  if (args.size() < 2) {
    print_line("Usage: NERIX inputfilename");
    print_line("An input file must be specified.");
    error_stop();
  }
  // The whole argument is the name: a cut name would open another file. Reading the input may
  // wait (a pipe waits for its writer) and the input check reads the data files: a stop request
  // heard there, or one that came before the listing was open, ends the run before its set-up.
  try {
    poll_stop_request();
    in = get_namelist(args[1]);
  } catch (const stop_requested&) {
    stop_run_during_setup();
  }

  run_seeds(in, identity.version, run);

  in.release();
  program_end(identity.name);
}

void main_program(const std::vector<std::string>& args) { main_program(args, run_simulation); }

}  // namespace nerix
