#pragma once
/// The files a run reads and the files it writes, and the refusal of a run that would write over
/// one of its own input files, write two of its outputs into one file, or meet an output that no
/// run can replace.
///
/// A run writes the listing (moving the earlier one to its backup), the input echo, the SWD file,
/// the screening log and the FFT wisdom file over whatever file of those names is there. An input
/// file that is one of them, under its own name, another spelling, a symbolic link or a second
/// hard link, would be destroyed, or read after the run had changed it. Such a run is refused
/// before it writes anything: the input file itself before the listing is opened, and the data
/// files the input names once the input has been read and checked, before any output file. Two
/// outputs that are one file (a seed's SWD file linked to another seed's, the echo linked to the
/// SWD file) would write over each other, and an output that is append-only or immutable
/// (chattr) could be neither replaced nor kept by a run that fails: both are refused at the same
/// point, before the run sets up its sea, and so is an output that leads to a named pipe or
/// another file that takes no results, also one of a later seed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/input_parameters.hpp"

namespace nerix {

/// The ten-character suffix of a seeded run's output names: the seed in decimal with leading
/// zeros ("0000000007"); a negative seed is written as printf's %010d ("-000000005").
std::string seed_suffix(std::int32_t seed);

/// `OUTFILE` of the run of one seed in a seed loop: `outfile` (trailing blanks removed), "_" and
/// the seed suffix.
std::string seeded_outfile(std::string_view outfile, std::int32_t seed);

/// A file of a run: its name as the run opens it, and what it is to the user, as a message names
/// it ("the SWD file", "the initial-state file (initfile)").
struct run_file {
  std::string name;
  std::string role;
  /// For a file the run writes: whether its name comes from OUTFILE (the echo, the SWD file, the
  /// screening log) rather than being fixed in the current folder (the listing, the wisdom file).
  bool named_from_outfile = false;
};

/// The files the run reads: the input file and each data file that the checked input makes the
/// run read, INITFILE for ITYPE 2 (a state) and 3 (a spectrum), BATHYMETRY_FILE for "HOSM" with
/// VARDEPTH 1 or 2, INFLUX_FILE for "HOSM" with INFLUXING 1, and SCREENING_LOCATIONS when
/// SCREENING is set and the name is not blank.
std::vector<run_file> files_read(std::string_view input_file, const namelist_record& checked);

/// The listing `listing_name` and its backup "<listing_name>.bak", which the program writes as
/// soon as it starts; none for an empty name.
std::vector<run_file> listing_files(std::string_view listing_name);

/// The files the run writes: the listing and its backup, the FFT wisdom file, the SWD file
/// "<OUTFILE>.swd" with its input echo "<OUTFILE>.log_nml" (when OUTPUT selects the SWD file) and,
/// with SCREENING, the screening log. In a seed loop (N_RAND_SEEDS of 2 or more) each seed has an
/// SWD file, an echo and a screening log of its own, named from `seeded_outfile`; of these only
/// the names that are there now are given (found in the folder of OUTFILE, in the order of their
/// names; a link that leads to no file yet included), since only those can be an input or lead to
/// another output: a loop of billions of seeds holds no list of all their names.
std::vector<run_file> files_written(std::string_view listing_name, const namelist_record& checked);

/// A file that a run would read and write.
struct file_clash {
  run_file read;
  run_file written;
};

/// The first of `read` that is the same file as one of `written`: the same device and inode, the
/// names' links followed. Nothing when none is, or where a name leads to no file.
std::optional<file_clash> first_clash(const std::vector<run_file>& read,
                                      const std::vector<run_file>& written);

/// The two lines that report a clash, without indentation: which input file is which output,
/// and the way out.
std::vector<std::string> clash_lines(const file_clash& clash);

/// Before the listing is opened: when the input file is the listing `listing_name` or its
/// backup, which opening the listing would replace, ends the program with "Error: " and the
/// clash lines on standard error and exit status 1, touching no file.
void refuse_input_file_as_listing(std::string_view input_file, std::string_view listing_name);

/// The first two of the outputs `written` (`files_written`) that are one file, and in a seed loop the
/// outputs of its seeds that are not there yet but that a link leads to: the same device and
/// inode, the names' links followed, or, where there is no file yet, the same name in the same
/// folder. `read` is the later of the two in the order of `files_written` (the listing, its
/// backup, the wisdom file, then per run the SWD file, the echo and the screening log), or the
/// link in a seed loop. A character device (/dev/null) is no clash. Nothing when none are one.
std::optional<file_clash> first_output_clash(const std::vector<run_file>& written,
                                             const namelist_record& checked);

/// The two lines that report two outputs that are one file, without indentation.
std::vector<std::string> output_clash_lines(const file_clash& clash);

/// An output that the run cannot write, and why (an error number for `file_error_text`).
struct refused_output {
  run_file file;
  int error = 0;
};

/// The first output of `written` (`files_written`) named from OUTFILE, or the first seed's in a
/// seed loop, that its writer would refuse, as far as `output_name_error` tells without making
/// anything: a name whose links go round, one that leads to a folder, a named pipe, a socket or a
/// block device, a file that is append-only or immutable or whose folder is (chattr +a, +i), or
/// an existing file that does not take writing. In a seed loop every seed's file that is there
/// now is judged, so a later seed's file is refused before the first seed runs. Nothing when none
/// is.
std::optional<refused_output> first_refused_output(const std::vector<run_file>& written,
                                                   const namelist_record& checked);

/// After the input check and before any output file but the listing is written: ends the run
/// with an error block on the listing ("Error: Inconsistent input file:", the clash lines,
/// "Illegal combination in input file.") when a file the run reads is one it writes
/// (`files_read`, `files_written`), or when two of its outputs are one file
/// (`first_output_clash`); and, naming the file as its writer would ("Error: Could not create the
/// SWD file '<name>': <reason>."), when an output cannot be written (`first_refused_output`).
void refuse_clashing_run_files(std::string_view input_file, const namelist_record& checked,
                               std::string_view listing_name);

}  // namespace nerix
