#include "run/get_namelist.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/platform.hpp"
#include "framework/program_start.hpp"
#include "framework/stop_request.hpp"
#include "framework/stream_read.hpp"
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

std::string namelist_input_text(std::istream& file) {
  std::string text;
  std::string line;
  int file_line = 0;
  while (std::getline(file, line)) {
    ++file_line;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > max_input_line) {
      if (line.find_first_not_of(' ', max_input_line) != std::string::npos) {
        print_line("[get_namelist]");
        print_line("ERROR: Line ", file_line, " of the input file is longer than ",
                   static_cast<long long>(max_input_line), " characters.");
        error_stop();
      }
      line.resize(max_input_line);
    }
    const std::string_view kept = trim(line);
    if (kept.empty()) continue;
    if (kept.front() != '!' && kept.front() != '&' && kept.front() != '/') text += "nml%";
    text.append(kept);
    text += '\n';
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
  const auto refuse_unreadable = [&name](std::string_view what) {
    print_line("[get_namelist]");
    print_line("ERROR: The input file ", name, what);
    error_stop();
  };
  if (special_file_kind(name).empty()) {
    std::error_code ec;
    std::ifstream input;
    if (!std::filesystem::is_directory(name, ec)) input.open(name);
    if (!input.is_open()) refuse_unreadable(" cannot be opened for reading.");
    result.run_timestamp = timestamp_now();
    result.nml_text = namelist_input_text(input);
    if (input.bad()) refuse_unreadable(" could not be read to its end.");
  } else {
    // A pipe (`nerix <(cat case.inp)`, a named pipe) or a terminal: its open and its reads may
    // wait for a writer as long as it pleases, and a stop request must end the wait.
    result.run_timestamp = timestamp_now();
    const stream_text read = read_stream_heeding_stop(name);
    if (read.stop_signal != 0) throw_stop_requested();
    if (read.open_error != 0) refuse_unreadable(" cannot be opened for reading.");
    if (read.read_error != 0) refuse_unreadable(" could not be read to its end.");
    std::istringstream input(read.text);
    result.nml_text = namelist_input_text(input);
  }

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
