#include "run/get_namelist.hpp"

#include <cstdio>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/line_reader.hpp"
#include "framework/listing.hpp"
#include "framework/platform.hpp"
#include "framework/program_start.hpp"
#include "framework/stop_request.hpp"
#include "framework/text.hpp"
#include "run/run_files.hpp"

namespace nerix {
namespace {

// "YYYY-MM-DD hh:mm:ss" of the local time now.
std::string timestamp_now() {
  const local_date_time t = current_platform().now();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return buf;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

std::string sentence(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

[[noreturn]] void refuse_long_input_line(std::string_view path, int line) {
  print_line("[get_namelist]");
  print_line("ERROR: Line ", line, " of the input file ", path, " is longer than ",
             static_cast<long long>(max_input_line), " characters.");
  error_stop();
}

[[noreturn]] void report_fault(std::string_view nml_text, const namelist_status& whole_read) {
  namelist_fault fault = locate_namelist_fault(nml_text);
  if (fault.line == 0) {
    // Not reached for a text the reader refuses as a whole; the reader's own line stands in.
    fault.line = whole_read.line;
    fault.status = whole_read;
  }
  const std::vector<std::string_view> lines = split_lines(nml_text);
  const std::string_view line =
      fault.line >= 1 && static_cast<std::size_t>(fault.line) <= lines.size() ? lines[fault.line - 1] : "";
  print_line("[get_namelist]");
  print_line("ERROR: An error condition occured during reading line ", fault.line);
  print_line(rtrim(line));
  print_line("   ", sentence(fault.status.detail));
  if (fault.status.error == namelist_error::text_too_long)
    print_line("Illegal value in input file.");
  else
    print_line("Syntax error in inputfile (namelist).");
  error_stop();
}

}  // namespace

std::string namelist_input_text(line_reader& file) {
  std::string text;
  std::string line;
  std::size_t characters = 0;
  while (file.next(line)) {
    characters += file.length() + 1;
    if (characters > max_input_file) {
      print_line("[get_namelist]");
      print_line("ERROR: The input file ", file.path(), " is longer than ",
                 static_cast<long long>(max_input_file), " characters (line ", file.line_number(), ").");
      error_stop();
    }
    // Only blanks may be cut from a line: cutting anything else could change a value.
    if (file.length() > max_input_line && !file.dropped_only_blanks())
      refuse_long_input_line(file.path(), file.line_number());
    const std::string_view kept = trim(line);
    if (kept.empty()) continue;
    if (kept.front() != '!' && kept.front() != '&' && kept.front() != '/') text += "nml%";
    text.append(kept);
    text += '\n';
  }
  switch (file.failure()) {
    case line_failure::none:
      break;
    case line_failure::too_long:
      refuse_long_input_line(file.path(), file.line_number());
    case line_failure::stopped:
      throw_stop_requested();
    default:
      print_line("[get_namelist]");
      print_line("ERROR: The input file ", file.path(), " could not be read to its end: line ",
                 file.line_number(), ": ", file.failure_text(), ".");
      error_stop();
  }
  return text;
}

namelist_fault locate_namelist_fault(std::string_view nml_text) {
  // Read ever longer leading parts of the text, each closed by "/", until one fails. A part
  // that ends before the group opens is no fault: comments above "&HOSM" must not be blamed.
  std::string part;
  int i = 0;
  for (const std::string_view line : split_lines(nml_text)) {
    ++i;
    part.append(line);
    part += '\n';
    namelist_record scratch;
    namelist_status st = read_namelist(part + "/\n", scratch);
    if (st.status() > 0) return {i, std::move(st)};
  }
  return {};
}

input_parameters get_namelist(std::string_view file) {
  input_parameters result;
  namelist_record nml;
  const std::string name(rtrim(file));

  print_line("Reading namelist data from: ", name);
  if (!current_platform().file_exists(name)) {
    print_line("[get_namelist]");
    print_line("ERROR: The input file ", name, " does not exist!!!");
    error_stop();
  }
  // A pipe (`nerix <(cat case.inp)`, a named pipe) or a terminal is read as its writer gives it,
  // and a stop request ends the wait for it.
  line_reader input(name, {max_input_line, longest_data_line});
  if (!input.is_open()) {
    print_line("[get_namelist]");
    print_line("ERROR: The input file ", name, " cannot be opened for reading.");
    error_stop();
  }
  result.run_timestamp = timestamp_now();
  result.nml_text = namelist_input_text(input);

  const namelist_status st = read_namelist(*result.nml_text, nml);
  if (st.status() > 0) report_fault(*result.nml_text, st);
  // A negative status (no group, or a group without its closing "/") is no error: the keys
  // read so far stand and the input check reports what the others' defaults do not satisfy.

  result.NML = std::move(nml);
  result.check();
  refuse_clashing_run_files(name, result.NML, listing_file_name());
  // The echo of the checked input is not written here: it goes with the SWD file of each run
  // (the output recorder), so that an earlier echo stays beside its SWD file until a run of the
  // same name has a result of its own.
  return result;
}

}  // namespace nerix
