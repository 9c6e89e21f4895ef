#include "numerics/fft_wisdom.hpp"

#include <fftw3.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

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
  std::ifstream file(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file.is_open() || file.bad()) {
    reason = "cannot be read";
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
  // A name of this process's own in the same folder (a rename does not cross file systems).
  const std::string temporary = path + "." + std::to_string(process_number()) + ".tmp";
  platform& os = current_platform();
  errno = 0;
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  const int error = errno;
  if (out && os.rename_file(temporary, path)) return;
  // A full disk, a file-size limit, a folder closed to writing: the run goes on, and says so.
  os.remove_file(temporary);
  print_line("Info: FFTW wisdom file ", path, " not written",
             error != 0 ? " (" + std::string(std::strerror(error)) + ")" : std::string(), ".");
}

}  // namespace nerix
