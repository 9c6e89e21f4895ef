#include "run/run_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "framework/fatal.hpp"
#include "framework/file_replace.hpp"
#include "framework/listing.hpp"
#include "framework/text.hpp"
#include "numerics/dispersion.hpp"
#include "numerics/fft.hpp"
#include "output/screening.hpp"

namespace nerix {
namespace {

constexpr std::string_view backup_role = "the backup of the listing";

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

// The range of seeds of a seed loop, and the folder part of its OUTFILE ("" or ending in "/").
struct seed_loop {
  std::string outfile;
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::string folder_part;

  explicit seed_loop(const namelist_record& r) : outfile(rtrim(r.OUTFILE)), first(r.RAND_SEED) {
    // A seed loop that would pass the largest 32-bit seed is refused before its first run.
    last = std::min<std::int64_t>(first + r.N_RAND_SEEDS - 1, INT32_MAX);
    const std::size_t slash = outfile.find_last_of('/');
    if (slash != std::string::npos) folder_part = outfile.substr(0, slash + 1);
  }
  std::string folder() const { return folder_part.empty() ? std::string(".") : folder_part; }
};

// The output of a seed of the loop whose name in the folder of OUTFILE is `entry`: the name ends
// in a seed suffix of the loop's range and one of the outputs' endings, and is that seed's name.
// The suffix is what follows the last "_" (ten characters, eleven for a seed below -999999999).
std::optional<run_file> seed_output_named(const namelist_record& r, const seed_loop& loop,
                                          std::string_view entry) {
  for (const std::string_view ending : {".swd", ".log", ".log_nml"}) {
    if (!entry.ends_with(ending)) continue;
    const std::string_view stem = entry.substr(0, entry.size() - ending.size());
    const std::size_t underscore = stem.find_last_of('_');
    if (underscore == std::string_view::npos) continue;
    const std::string_view digits = stem.substr(underscore + 1);
    std::int64_t seed = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seed);
    if (error != std::errc() || end != digits.data() + digits.size() || seed < loop.first || seed > loop.last)
      continue;
    std::vector<run_file> seed_files;
    add_run_outputs(seed_files, r, seeded_outfile(loop.outfile, static_cast<std::int32_t>(seed)));
    const std::string name = loop.folder_part + std::string(entry);
    for (run_file& f : seed_files)
      if (f.name == name) return std::move(f);
  }
  return std::nullopt;
}

// Whether a name is there, as a file or as a link (one that leads nowhere yet counts).
bool name_is_there(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(name, ec));
}

// The SWD files, input echoes and screening logs of a seed loop that are there now (links
// included, also those that lead to no file yet). Each seed names its own files, possibly some
// billion of them; the folder of OUTFILE is read once and every entry that ends in a seed suffix
// and one of their endings is matched against the names of its seed. A folder that cannot be
// read is asked for every seed's names. They are given in the order of their names.
void add_existing_seed_outputs(std::vector<run_file>& files, const namelist_record& r) {
  const seed_loop loop(r);
  std::vector<run_file> found;
  std::error_code ec;
  std::filesystem::directory_iterator folder(loop.folder(), ec);
  // A folder that does not exist (or a part of its path that is no folder) holds no file of any
  // seed: the run ends at its first SWD file, and a look-up per seed would take hours first.
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return;
  if (ec) {
    // A folder that can be searched but not listed: each seed's names are looked up in turn, and
    // only those that are there are kept, so a loop of many seeds holds no list of all their names.
    for (std::int64_t seed = loop.first; seed <= loop.last; ++seed) {
      std::vector<run_file> seed_files;
      add_run_outputs(seed_files, r, seeded_outfile(loop.outfile, static_cast<std::int32_t>(seed)));
      for (run_file& f : seed_files)
        if (name_is_there(f.name)) found.push_back(std::move(f));
    }
  } else {
    for (; !ec && folder != std::filesystem::directory_iterator(); folder.increment(ec))
      if (std::optional<run_file> f = seed_output_named(r, loop, folder->path().filename().string()))
        found.push_back(std::move(*f));
    std::sort(found.begin(), found.end(),
              [](const run_file& a, const run_file& b) { return a.name < b.name; });
  }
  for (run_file& f : found) files.push_back(std::move(f));
}

// The file an output name leads to, for telling whether two names are one file: the device and
// inode of the file behind the links, or, where there is no file yet, the device and inode of the
// folder it will be made in with its name there. Nothing for a character device (any number of
// outputs may go to /dev/null), for links that cannot be followed or a folder that is not there
// (the run ends at that file anyway).
struct file_key {
  dev_t device = 0;
  ino_t inode = 0;
  std::string leaf;  // empty: the file itself
  auto operator<=>(const file_key&) const = default;
};

std::optional<file_key> output_key(const std::string& name) {
  const std::string behind = file_behind_links(name);
  if (behind.empty()) return std::nullopt;
  struct stat info {};
  if (::stat(behind.c_str(), &info) == 0) {
    if (S_ISCHR(info.st_mode)) return std::nullopt;
    return file_key{info.st_dev, info.st_ino, {}};
  }
  const std::filesystem::path path(behind);
  const std::string folder = path.parent_path().string();
  if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return std::nullopt;
  return file_key{info.st_dev, info.st_ino, path.filename().string()};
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
  return {{name, "the listing"}, {name + ".bak", std::string(backup_role)}};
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

std::optional<file_clash> first_output_clash(const std::vector<run_file>& written, const namelist_record& r) {
  std::vector<run_file> outputs = written;
  // The backup of the listing is written only when the program starts: one that is not there
  // now is not made by this run.
  std::erase_if(outputs, [](const run_file& f) { return f.role == backup_role && !name_is_there(f.name); });
  std::map<file_key, std::size_t> seen;
  std::vector<std::optional<file_key>> keys;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    keys.push_back(output_key(outputs[i].name));
    if (!keys.back()) continue;
    const auto [earlier, added] = seen.emplace(*keys.back(), i);
    if (!added) return file_clash{outputs[i], outputs[earlier->second]};
  }
  if (r.N_RAND_SEEDS < 2) return std::nullopt;
  // A seed's name that is a link to a file not made yet may lead to the name of another output of
  // the loop, one not there now either, which the list above does not hold: its name tells.
  const seed_loop loop(r);
  struct stat folder {};
  if (::stat(loop.folder().c_str(), &folder) != 0) return std::nullopt;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const std::optional<file_key>& key = keys[i];
    if (!key || key->leaf.empty() || key->device != folder.st_dev || key->inode != folder.st_ino) continue;
    if (std::optional<run_file> target = seed_output_named(r, loop, key->leaf))
      if (target->name != outputs[i].name) return file_clash{outputs[i], *target};
  }
  return std::nullopt;
}

std::vector<std::string> output_clash_lines(const file_clash& clash) {
  const bool from_outfile = clash.read.named_from_outfile || clash.written.named_from_outfile;
  return {
      capitalised(clash.read.role) + " " + clash.read.name + " is " + clash.written.role + " " +
          clash.written.name + ", which this run also writes.",
      std::string("Each output must be a file of its own: remove the link (or the second name) that makes "
                  "them one, or ") +
          (from_outfile ? "give the output files another name (outfile)."
                        : "run the program in another folder.")};
}

std::optional<refused_output> first_refused_output(const std::vector<run_file>& written,
                                                   const namelist_record& r) {
  std::vector<run_file> outputs = written;
  std::erase_if(outputs, [](const run_file& f) { return !f.named_from_outfile; });
  if (r.N_RAND_SEEDS >= 2) {
    // The folder of the loop's files, as the first seed's files meet it.
    std::vector<run_file> first;
    add_run_outputs(first, r, seeded_outfile(r.OUTFILE, r.RAND_SEED));
    if (!first.empty()) outputs.insert(outputs.begin(), first.front());
  }
  for (const run_file& f : outputs)
    if (const int error = output_name_error(f.name)) return refused_output{f, error};
  return std::nullopt;
}

void refuse_clashing_run_files(std::string_view input_file, const namelist_record& checked,
                               std::string_view listing_name) {
  // The folder of a seed loop's files is read once, for every comparison.
  const std::vector<run_file> written = files_written(listing_name, checked);
  std::optional<file_clash> clash = first_clash(files_read(input_file, checked), written);
  std::vector<std::string> lines;
  if (clash) {
    lines = clash_lines(*clash);
  } else if ((clash = first_output_clash(written, checked))) {
    lines = output_clash_lines(*clash);
  }
  if (clash) {
    print_line("Error: Inconsistent input file:");
    for (const std::string& line : lines) print_line("       ", line);
    print_line("Illegal combination in input file.");
    error_stop();
  }
  // Found now, not when the run (or a later seed's) has set up its sea: the output that no run
  // could write or replace.
  if (const std::optional<refused_output> refused = first_refused_output(written, checked)) {
    const std::string_view role = refused->file.role;
    print_file_error("create", role.starts_with("the ") ? role.substr(4) : role, refused->file.name,
                     refused->error, {});
    error_stop();
  }
}

}  // namespace nerix
