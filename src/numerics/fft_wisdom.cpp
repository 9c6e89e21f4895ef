#include "numerics/fft_wisdom.hpp"

#include <fftw3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/file_replace.hpp"
#include "framework/line_reader.hpp"
#include "framework/listing.hpp"
#include "framework/platform.hpp"

namespace nerix {
namespace {

// Wisdom files of this program hold a few kilobytes; anything far larger is not one of them.
constexpr std::uint64_t largest_wisdom_file = std::uint64_t{16} << 20;

// FFTW's wisdom text begins "(fftw-<version> fftw_wisdom" on its first line.
bool looks_like_wisdom(const std::string& text) {
  const std::string first_line = text.substr(0, text.find('\n'));
  return first_line.rfind("(fftw-", 0) == 0 && first_line.find(" fftw_wisdom") != std::string::npos;
}

extern "C" void append_wisdom_char(char c, void* text) { static_cast<std::string*>(text)->push_back(c); }

}  // namespace

wisdom_import import_fft_wisdom(const std::string& path, std::string& reason) {
  platform& os = current_platform();
  if (!os.file_exists(path)) return wisdom_import::missing;
  const std::optional<std::uint64_t> size = regular_file_size(path);
  if (!size) {
    reason = "not a regular file";
    return wisdom_import::unusable;
  }
  if (*size > largest_wisdom_file) {
    reason = "larger than any wisdom file";
    return wisdom_import::unusable;
  }
  // Read through the program's one reader: a read that fails (EIO, a file of /proc or /sys that
  // refuses reads) is told as such and passes the file over, where a stream would end the
  // process or take it for the end of the file.
  line_reader file(path);
  const std::string text = remaining_text(file);
  switch (file.failure()) {
    case line_failure::none:
      break;
    case line_failure::open:
      reason = "cannot be opened: " + std::string(std::strerror(file.error()));
      return wisdom_import::unusable;
    case line_failure::read:
      reason = "its read failed: " + std::string(std::strerror(file.error()));
      return wisdom_import::unusable;
    default:
      reason = "cannot be read: " + file.failure_text();
      return wisdom_import::unusable;
  }
  if (!looks_like_wisdom(text)) {
    reason = "not FFTW wisdom";
    return wisdom_import::unusable;
  }
  const auto import_text = [&text] { return fftw_import_wisdom_from_string(text.c_str()) != 0; };
  if (!succeeds_in_separate_process(import_text) || !import_text()) {
    reason = "damaged, or from another FFTW";
    return wisdom_import::unusable;
  }
  return wisdom_import::imported;
}

void export_fft_wisdom(const std::string& path) {
  std::string text;
  fftw_export_wisdom(append_wisdom_char, &text);
  // Written to a new file of this process's own beside the wisdom file and renamed over it, so
  // that a run starting now never reads half a file.
  platform& os = current_platform();
  std::string temporary;
  errno = 0;
  std::FILE* out = create_file_beside(path, temporary);
  int error = errno;  // the reason of the step that failed, taken right after it
  if (out != nullptr) {
    errno = 0;
    bool stored = std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
    error = errno;
    errno = 0;
    if (std::fclose(out) != 0 && stored) {
      stored = false;
      error = errno;
    }
    if (stored) {
      errno = 0;
      if (os.rename_file(temporary, path)) return;
      error = errno;
    }
    os.remove_file(temporary);
  }
  // A full disk, a file-size limit, a folder closed to writing: the run goes on, and says so.
  print_line("Info: FFTW wisdom file ", path, " not written",
             error != 0 ? " (" + std::string(std::strerror(error)) + ")" : std::string(), ".");
}

}  // namespace nerix
