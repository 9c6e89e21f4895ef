#include "framework/file_open.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <utility>

#include "framework/fatal.hpp"
#include "framework/format.hpp"
#include "framework/platform.hpp"
#include "framework/text.hpp"

namespace nerix {
namespace {

/// The I/O message table: status number right-aligned in 6 columns, ":" and the message.
constexpr std::array<std::string_view, 56> io_messages = {
    "    21:DUPLICATE FILE SPECIFICATIONS",
    "    22:INPUT RECORD TOO LONG",
    "    23:BACKSPACE ERROR",
    "    24:END-OF-FILE DURING READ",
    "    25:RECORD NUMBER OUTSIDE RANGE",
    "    26:OPEN OR DEFINE FILE REQUIRED",
    "    27:TOO MANY RECORDS IN I/O STATEMEMT",
    "    28:CLOSE ERROR",
    "    29:FILE NOT FOUND",
    "    30:OPEN FAILURE",
    "    31:MIXED FILE ACCESS MODE",
    "    32:INVALID LOGICAL UNIT NUMBER",
    "    33:ENDFILE ERROR",
    "    34:UNIT ALREADY OPEN",
    "    35:SEGMENTED RECORD FORMAT ERROR",
    "    36:ATTEMPT TO ACCESS NON-EXISTENT RECORD",
    "    37:INCONSISTENT RECORD LENGTH",
    "    38:ERROR DURING WRITE",
    "    39:ERROR DURING READ",
    "    40:RECURSIVE I/O OPERATION",
    "    41:INSUFFICIENT VIRTUAL MEMORY",
    "    42:NO SUCH DEVICE",
    "    43:FILE NAME SPECIFICATION ERROR",
    "    44:INCONSISTENT RECORD TYPE",
    "    45:KEYWORD VALUE ERROR IN OPEN STATEMENT",
    "    46:INCONSISTENT OPEN/CLOSE PARAMETERS",
    "    47:WRITE TO READONLY FILE",
    "    48:INVALID ARGUMENT TO FORTRAN RUN-TIME LIBRARY",
    "    49:INVALID KEY SPECIFICATION",
    "    50:INCONSISTENT KEY CHANGE OR DUPLICATE KEY",
    "    51:INCONSISTENT FILE ORGANIZATION",
    "    52:SPECIFIED RECORD LOCKED",
    "    53:NO CURRENT RECORD",
    "    54:REWRITE ERROR",
    "    55:DELETE ERROR",
    "    56:UNLOCK ERROR",
    "    57:FIND ERROR",
    "    59:LIST-DIRECTED I/O SYNTAX ERROR",
    "    60:INFINITE FORMAT LOOP",
    "    61:FORMAT/VARIABLE-TYPE MISMATCH",
    "    62:SYNTAX ERROR IN FORMAT",
    "    63:OUTPUT CONVERSION ERROR",
    "    64:INPUT CONVERSION ERROR",
    "    66:OUTPUT STATEMENT OVERFLOWS RECORD",
    "    67:INPUT STATEMENT REQUIRES TOO MUCH DATA",
    "    68:VARIABLE FORMAT EXPRESSION VALUE ERROR",
    "   600:ACCESS NOT ALLOWED",
    "   601:FILE ALREADY EXISTS",
    "   602:FILE NOT FOUND",
    "   603:TOO MANY OPEN FILES",
    "   605:ILLEGAL STRUCTURE FOR UNFORMATTED FILE",
    "   607:FILE READ-ONLY OR LOCKED AGAINST WRITING",
    "   608:NO SPACE LEFT ON DEVICE",
    "   612:FILE NOT OPEN FOR READING OR FILE LOCKED",
    "   613:END OF FILE ENCOUNTERED",
    "   616:INVALID NUMBER IN INPUT",
};

constexpr int io_status_open_failure = 30;
constexpr int io_status_keyword_error = 45;
constexpr int io_status_close_error = 28;

/// The form of a file: formatted text or a binary stream, and the record length given.
struct form_spec {
  bool binary = false;
  int record_length = 0;
};

/// Reads the form word; nothing when it is not a form or its record length is not a number.
std::optional<form_spec> parse_form(std::string_view form) {
  std::string text(form.substr(0, 20));
  form_spec spec;
  if (const auto eq = text.find('='); eq != std::string::npos) {
    // Up to four characters after the "=" hold the record length; blanks do not count.
    int length = 0;
    for (char c : std::string_view(text).substr(eq + 1, 4)) {
      if (c == ' ') continue;
      if (c < '0' || c > '9') return std::nullopt;
      length = 10 * length + (c - '0');
    }
    spec.record_length = length;
    text.resize(eq);
  }
  const std::string_view word = rtrim(text);
  if (word == "UNFORMATTED" || word == "IEEE-UNFORMATTED")
    spec.binary = true;
  else if (word != "FORMATTED")
    return std::nullopt;
  return spec;
}

/// Creates `path` as a new empty file; fails when a file of that name exists. The I/O status.
int create_new(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return io_status_of_errno(errno);
  ::close(fd);
  return 0;
}

/// Opens `file` on `path` with `mode`; the I/O status.
int open_stream(std::fstream& file, const std::string& path, std::ios::openmode mode) {
  errno = 0;
  file.open(path, mode);
  if (file.is_open()) return 0;
  return errno != 0 ? io_status_of_errno(errno) : io_status_open_failure;
}

/// A nameless file: created in the temporary directory and unlinked at once, so it disappears
/// when it is closed.
int open_scratch(std::fstream& file, std::ios::openmode mode) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/nerix-scratch-XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) return io_status_of_errno(errno);
  ::close(fd);
  const int status = open_stream(file, path, mode | std::ios::trunc);
  ::unlink(path.c_str());
  return status;
}

}  // namespace

std::string build_file_name(std::string_view prefix, std::string_view name, std::string_view extension,
                            std::size_t length) {
  // Each part ends at its last character that is not fill (a blank or a zero byte).
  const auto part = [](std::string_view text) { return text.substr(0, trim_len(text)); };
  std::string result(part(prefix));
  result.append(part(name));
  result.append(part(extension));
  if (result.size() > length) result.resize(length);
  return result;
}

int backup_rename(std::string_view name, std::string_view backup_name) {
  const std::string from(rtrim(name));
  const std::string to(rtrim(backup_name));
  if (from.size() > max_file_name_length || to.size() > max_file_name_length) return -2;
  platform& os = current_platform();
  if (!os.file_exists(from)) return 1;
  // One atomic rename replaces the older backup: at every moment the previous file exists
  // under one of the two names.
  return os.rename_file(from, to) ? 0 : -1;
}

void make_backup_copy(std::string_view full_name) {
  const std::string_view name = rtrim(full_name);
  if (name.empty()) return;
  if (backup_rename(name, std::string(name) + ".bak") == -1)
    runtime_error_stop("RENAME FILE as .BAK FAILED: " + std::string(name));
}

std::string io_error_text(int status, std::size_t length) {
  const std::string number = fmt_i(status, 6);
  for (std::string_view row : io_messages)
    if (row.substr(0, 6) == number) return std::string(row.substr(0, length));
  std::string text = "OPERATING SYSTEM MESSAGE NO.:";
  if (length >= 36) text += " " + number;
  return text.substr(0, length);
}

int io_status_of_errno(int error_number) {
  switch (error_number) {
    case 0:
      return io_status_open_failure;
    case ENOENT:
    case ENOTDIR:
      return 29;
    case EISDIR:
      return io_status_open_failure;
    case ENOMEM:
      return 41;
    case ENXIO:
    case ENODEV:
      return 42;
    case ENAMETOOLONG:
      return io_status_bad_name;
    case EACCES:
    case EPERM:
      return 600;
    case EEXIST:
      return 601;
    case EMFILE:
    case ENFILE:
      return 603;
    case EROFS:
    case ETXTBSY:
      return 607;
    case ENOSPC:
    case EDQUOT:
      return 608;
    default:
      // Kept apart from the table's numbers, so that the fallback line names it.
      return 1000 + error_number;
  }
}

namespace {

// The open of `open_file`. `rewrite` is added to the open mode of an existing file opened at its
// start ("OLD", "UNKNOWN"): the print unit empties it there, since the sequential records it
// writes from the start are the file's only ones.
void open_unit(std::fstream& file, std::string_view prefix, std::string_view name, std::string_view extension,
               std::string_view status, std::string_view form, int& io_status, std::ios::openmode rewrite) {
  const std::string full = build_file_name(prefix, name, extension, std::string::npos);
  const std::string_view word = rtrim(status);
  const bool known = word == "OLD" || word == "READ" || word == "APPEND" || word == "NEW" ||
                     word == "PRINT" || word == "SCRATCH" || word == "UNKNOWN";
  if (!known) return;
  if (full.size() > max_file_name_length) {
    io_status = io_status_bad_name;  // refused: a cut name would open some other file
    return;
  }
  const std::optional<form_spec> spec = parse_form(form);
  if (!spec) {
    io_status = io_status_keyword_error;
    return;
  }
  if (file.is_open()) file.close();
  file.clear();
  const std::ios::openmode binary = spec->binary ? std::ios::binary : std::ios::openmode{};
  const std::ios::openmode read_write = std::ios::in | std::ios::out | binary;

  int result = 0;
  if (word == "OLD") {
    // The file must exist: opened once as it is, then again with `rewrite` (which, as a
    // truncation, would otherwise create a missing file).
    result = open_stream(file, full, read_write);
    if (result == 0 && rewrite != std::ios::openmode{}) {
      file.close();
      result = open_stream(file, full, read_write | rewrite);
    }
  } else if (word == "READ") {
    result = open_stream(file, full, std::ios::in | binary);
  } else if (word == "APPEND") {
    result = open_stream(file, full, read_write | std::ios::ate);
  } else if (word == "NEW" || word == "PRINT") {
    make_backup_copy(full);
    result = create_new(full);
    if (result == 0) result = open_stream(file, full, read_write);
  } else if (word == "SCRATCH") {
    result = open_scratch(file, read_write);
  } else {  // "UNKNOWN": the existing file, or a new one
    const int fd = ::open(full.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    result = fd < 0 ? io_status_of_errno(errno) : 0;
    if (fd >= 0) ::close(fd);
    if (result == 0) result = open_stream(file, full, read_write | rewrite);
  }
  io_status = result;
  if (result == 0 && word != "APPEND") {
    file.seekg(0);
    file.seekp(0);
  }
}

}  // namespace

void open_file(std::fstream& file, std::string_view prefix, std::string_view name, std::string_view extension,
               std::string_view status, std::string_view form, int& io_status) {
  open_unit(file, prefix, name, extension, status, form, io_status, std::ios::openmode{});
}

void open_print(print_unit& unit, std::string_view prefix, std::string_view name, std::string_view extension,
                std::string_view status, int& io_status, std::string& full_name) {
  full_name = build_file_name(prefix, name, extension, std::string::npos);
  const std::string_view word = rtrim(status.substr(0, 10));
  std::fstream file;
  open_unit(file, prefix, name, extension, word == "NEW" ? "PRINT" : word, "FORMATTED", io_status,
            std::ios::trunc);
  if (!file.is_open()) return;
  // A "READ" print unit takes no record: its first write is reported as a failed write.
  unit.adopt(std::move(file), word == "SCRATCH" ? std::string("(a scratch file)") : full_name);
}

int close_unit(std::fstream& file) {
  if (!file.is_open()) return 0;
  file.clear();
  file.close();
  return file.fail() ? io_status_close_error : 0;
}

}  // namespace nerix
