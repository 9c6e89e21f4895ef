#include "run/run_files.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/text.hpp"
#include "numerics/dispersion.hpp"
#include "numerics/fft.hpp"
#include "output/screening.hpp"

namespace nerix {
namespace {

std::string swd_name(std::string_view outfile) { return std::string(rtrim(outfile)) + ".swd"; }
std::string echo_name(std::string_view outfile) { return std::string(rtrim(outfile)) + ".log_nml"; }
std::string screening_name(std::string_view outfile) { return screening_log_name(outfile) + ".log"; }

bool writes_swd(const namelist_record& r) { return name_in_list(r.OUTPUT, "swd"); }

// The SWD file with its input echo, and the screening log, of one run of OUTFILE `outfile`.
void add_run_outputs(std::vector<run_file>& files, const namelist_record& r, std::string_view outfile) {
  if (writes_swd(r)) {
    files.push_back({swd_name(outfile), "the SWD file", true});
    files.push_back({echo_name(outfile), "the input echo", true});
  }
  if (r.SCREENING != 0) files.push_back({screening_name(outfile), "the screening log", true});
}

// The SWD files, input echoes and screening logs of a seed loop that exist now. Each seed names
// its own files, possibly some billion of them; the folder of OUTFILE is read once and every entry
// that ends in a seed suffix and one of their endings is matched against the names of its seed.
// A folder that cannot be read is asked for every seed's names.
void add_existing_seed_outputs(std::vector<run_file>& files, const namelist_record& r) {
  const std::string outfile(rtrim(r.OUTFILE));
  const std::int64_t first = r.RAND_SEED;
  // A seed loop that would pass the largest 32-bit seed is refused before its first run.
  const std::int64_t last = std::min<std::int64_t>(first + r.N_RAND_SEEDS - 1, INT32_MAX);
  const std::size_t slash = outfile.find_last_of('/');
  const std::string folder_part = slash == std::string::npos ? std::string() : outfile.substr(0, slash + 1);
  // The files of `seed` named `name`, or, for an empty `name`, those of its files that exist.
  const auto add_seed_if_named = [&](std::int64_t seed, const std::string& name) {
    std::vector<run_file> seed_files;
    add_run_outputs(seed_files, r, seeded_outfile(outfile, static_cast<std::int32_t>(seed)));
    for (run_file& f : seed_files) {
      std::error_code missing;
      if (name.empty() ? std::filesystem::exists(f.name, missing) : f.name == name) files.push_back(std::move(f));
    }
  };

  std::error_code ec;
  std::filesystem::directory_iterator folder(folder_part.empty() ? std::string(".") : folder_part, ec);
  // A folder that does not exist (or a part of its path that is no folder) holds no file of any
  // seed: the run ends at its first SWD file, and a look-up per seed would take hours first.
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return;
  if (ec) {
    // A folder that can be searched but not listed: each seed's names are looked up in turn, and
    // only those that exist are kept, so a loop of many seeds holds no list of all their names.
    for (std::int64_t seed = first; seed <= last; ++seed) add_seed_if_named(seed, {});
    return;
  }
  constexpr std::size_t suffix_length = 10;
  for (; !ec && folder != std::filesystem::directory_iterator(); folder.increment(ec)) {
    const std::string entry = folder->path().filename().string();
    for (const std::string_view ending : {".swd", ".log", ".log_nml"}) {
      if (entry.size() < suffix_length + ending.size() || !entry.ends_with(ending)) continue;
      const std::string_view digits =
          std::string_view(entry).substr(entry.size() - ending.size() - suffix_length, suffix_length);
      std::int64_t seed = 0;
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seed);
      if (error != std::errc() || end != digits.data() + digits.size() || seed < first || seed > last) continue;
      add_seed_if_named(seed, folder_part + entry);
    }
  }
}

std::string capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

}  // namespace

std::string seed_suffix(std::int32_t seed) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%010d", static_cast<int>(seed));
  return buf;
}

std::string seeded_outfile(std::string_view outfile, std::int32_t seed) {
  return std::string(rtrim(outfile)) + "_" + seed_suffix(seed);
}

std::vector<run_file> files_read(std::string_view input_file, const namelist_record& r) {
  std::vector<run_file> files{{std::string(rtrim(input_file)), "the input file"}};
  const bool hosm = same_text(r.SOLVER, "HOSM");
  if (r.ITYPE == 2) files.push_back({std::string(rtrim(r.INITFILE)), "the initial-state file (initfile)"});
  if (r.ITYPE == 3) files.push_back({std::string(rtrim(r.INITFILE)), "the spectrum file (initfile)"});
  if (hosm && (r.VARDEPTH == 1 || r.VARDEPTH == 2))
    files.push_back({std::string(rtrim(r.BATHYMETRY_FILE)), "the bathymetry file (bathymetry_file)"});
  if (hosm && r.INFLUXING == 1)
    files.push_back({std::string(rtrim(r.INFLUX_FILE)), "the influx file (influx_file)"});
  if (r.SCREENING != 0 && !trim(r.SCREENING_LOCATIONS).empty())
    files.push_back({std::string(rtrim(r.SCREENING_LOCATIONS)), "the structures file (screening_locations)"});
  return files;
}

std::vector<run_file> listing_files(std::string_view listing_name) {
  const std::string name(rtrim(listing_name));
  if (name.empty()) return {};
  return {{name, "the listing"}, {name + ".bak", "the backup of the listing"}};
}

std::vector<run_file> files_written(std::string_view listing_name, const namelist_record& r) {
  std::vector<run_file> files = listing_files(listing_name);
  files.push_back({fft_wisdom_file, "the FFT wisdom file"});
  if (r.N_RAND_SEEDS < 2)
    add_run_outputs(files, r, r.OUTFILE);
  else
    add_existing_seed_outputs(files, r);
  return files;
}

std::optional<file_clash> first_clash(const std::vector<run_file>& read,
                                      const std::vector<run_file>& written) {
  for (const run_file& in : read) {
    for (const run_file& out : written) {
      std::error_code ec;
      if (std::filesystem::equivalent(in.name, out.name, ec) && !ec) return file_clash{in, out};
    }
  }
  return std::nullopt;
}

std::vector<std::string> clash_lines(const file_clash& clash) {
  return {capitalised(clash.read.role) + " " + clash.read.name + " is " + clash.written.role + " " +
              clash.written.name + ", which this run writes.",
          clash.written.named_from_outfile
              ? "Give the output files another name (outfile), or rename the input file."
              : "Rename the input file, or run the program in another folder."};
}

void refuse_input_file_as_listing(std::string_view input_file, std::string_view listing_name) {
  const std::optional<file_clash> clash =
      first_clash({{std::string(rtrim(input_file)), "the input file"}}, listing_files(listing_name));
  if (!clash) return;
  // The listing is not open, and opening it would replace the input: standard error only.
  const std::vector<std::string> lines = clash_lines(*clash);
  runtime_error_stop("Error: " + lines[0] + "\n" + lines[1]);
}

void refuse_files_read_and_written(std::string_view input_file, const namelist_record& checked,
                                   std::string_view listing_name) {
  const std::optional<file_clash> clash =
      first_clash(files_read(input_file, checked), files_written(listing_name, checked));
  if (!clash) return;
  print_line("Error: Inconsistent input file:");
  for (const std::string& line : clash_lines(*clash)) print_line("       ", line);
  print_line("Illegal combination in input file.");
  error_stop();
}

}  // namespace nerix
