#include "output/swd_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>

#include "framework/fatal.hpp"
#include "framework/file_replace.hpp"
#include "framework/listing.hpp"
#include "framework/platform.hpp"
#include "framework/text.hpp"
#include "numerics/finite.hpp"

namespace nerix {
namespace swd_detail {

namespace {

// Identifies an SWD file; its binary32 bit pattern is 0x421416A1.
constexpr float swd_magic = 37.0221f;
constexpr std::int32_t swd_format = 100;
// Fixed widths of the header texts, each holding a NUL-terminated text.
constexpr std::size_t prog_bytes = 30;
constexpr std::size_t date_bytes = 20;

}  // namespace

byte_file::byte_file(std::string name, std::uintmax_t first_block, long count_offset)
    : name_(std::move(name)), count_offset_(count_offset) {
  // A file that cannot be written must end the run now, not after hours of computing; but a run
  // that then fails before its first block is whole must not have destroyed the result of an
  // earlier run of the same name. So the name is only tried here, and nothing on disk changes.
  // A link (or a chain of them) names the file meant, which need not exist yet: a link made
  // before the run to where its results belong. That file is written, in its own folder, and the
  // links stay. The trial takes room for the first block, so that a full disk shows now too.
  if (const int error = target_.try_name(name_, first_block)) fail("create", error);
  // Nor may a run that fails later have destroyed it: it stays beside the new file until the run
  // has ended as it should.
  target_.keep_earlier_file();
  reserved_ = true;
}

byte_file::byte_file(byte_file&& other) noexcept
    : name_(std::exchange(other.name_, {})),
      target_(std::move(other.target_)),
      companion_(std::exchange(other.companion_, std::nullopt)),
      whole_length_(std::exchange(other.whole_length_, 0)),
      count_offset_(std::exchange(other.count_offset_, -1)),
      steps_(std::exchange(other.steps_, 0)),
      reserved_(std::exchange(other.reserved_, false)) {}

byte_file& byte_file::operator=(byte_file&& other) noexcept {
  if (this != &other) {
    name_ = std::exchange(other.name_, {});
    target_ = std::move(other.target_);
    companion_ = std::exchange(other.companion_, std::nullopt);
    whole_length_ = std::exchange(other.whole_length_, 0);
    count_offset_ = std::exchange(other.count_offset_, -1);
    steps_ = std::exchange(other.steps_, 0);
    reserved_ = std::exchange(other.reserved_, false);
  }
  return *this;
}

void byte_file::add_companion(std::string_view kind, std::string name, std::string text) {
  assert(reserved_ && !companion_);
  companion_file companion{std::string(kind), std::move(name), std::move(text), {}};
  if (const int error =
          companion.target.try_name(companion.name, companion.text.size(), earlier_in_place::kept)) {
    print_file_error("create", companion.kind, companion.name, error, {&companion.target});
    error_stop();
  }
  companion_ = std::move(companion);
}

void byte_file::start(std::initializer_list<std::span<const unsigned char>> parts) {
  assert(reserved_ && !is_open());
  reserved_ = false;
  whole_length_ = 0;
  if (companion_) {
    // The block and the companion's text are written whole and stored before either replaces an
    // earlier file, and then take their places together: either both are new or both are as they
    // were, whatever kind of file each name leads to (see `write_pair`).
    const pair_placement placed = write_pair(
        target_, [&](std::FILE* file) { return write_block(file, parts); }, companion_->target,
        companion_->text);
    if (placed.error != 0) {
      if (target_.placed() && companion_->target.placed()) {
        if (placed.companion) fail_companion_sync(placed.error);
        fail_sync(placed.error);
      }
      const std::string_view what = placed.writing ? "write" : "create";
      if (placed.companion) fail_companion(what, placed.error);
      fail(what, placed.error);
    }
  } else {
    // The block goes to a temporary file beside the file (or, where the earlier file must stay
    // the file it is, into that file) and to the storage before it replaces the earlier file: a
    // power failure after the rename then finds the new file whole, never an empty one in place
    // of the earlier.
    if (const int error = target_.open()) fail("create", error);
    put_block(parts);
    if (const int error = target_.store()) fail("write", error);
    const int placed = target_.put_in_place();
    if (placed != 0) {
      if (!target_.placed()) fail("create", placed);
      fail_sync(placed);
    }
  }
  // Notes of a temporary file that could not be removed once the files were in place.
  for (const file_replacement* f : replacements())
    for (const std::string& note : f->notes()) print_line("Warning: ", note);
  companion_.reset();
}

void byte_file::write(std::initializer_list<std::span<const unsigned char>> parts) {
  assert(target_.placed());
  put_block(parts);
}

void byte_file::put_block(std::initializer_list<std::span<const unsigned char>> parts) {
  if (const int error = write_block(target_.stream(), parts)) fail("write", error);
}

int byte_file::write_block(std::FILE* file, std::initializer_list<std::span<const unsigned char>> parts) {
  std::uintmax_t block = 0;
  for (const std::span<const unsigned char> part : parts) {
    if (part.empty()) continue;  // an empty span may hold no address at all
    errno = 0;
    if (std::fwrite(part.data(), 1, part.size(), file) != part.size()) return errno != 0 ? errno : EIO;
    block += part.size();
  }
  // A step goes to the system whole, not at the stream's buffer boundaries: a reader (or a run
  // killed now) never sees the file end inside a step that was written.
  errno = 0;
  if (std::fflush(file) != 0) return errno != 0 ? errno : EIO;
  // Only now has the system taken every byte of the block: the file is whole up to here.
  whole_length_ += block;
  return 0;
}

void byte_file::write_step_count() noexcept {
  // Only a regular file has a header to go back to (a device takes the bytes as they come).
  if (count_offset_ < 0 || !regular_file_size(target_.path())) return;
  unsigned char bytes[4];
  const auto u = static_cast<std::uint32_t>(steps_);
  for (int k = 0; k < 4; ++k) bytes[k] = static_cast<unsigned char>((u >> (8 * k)) & 0xFFu);
  const int fd = current_platform().open_for_writing(target_.path(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)!::pwrite(fd, bytes, sizeof bytes, count_offset_);
  ::close(fd);
}

void byte_file::close(run_outcome outcome, std::int32_t announced) {
  std::FILE* const file = target_.stream();
  if (file == nullptr) return;
  errno = 0;
  if (std::fflush(file) != 0) fail("write", errno);
  if (const int error = target_.close()) fail("close", error);
  if (steps_ != announced) write_step_count();
  if (outcome == run_outcome::completed) {
    // The run has its result: the earlier one goes.
    target_.drop_earlier_file();
    for (const std::string& note : target_.notes()) print_line("Warning: ", note);
  } else {
    report_earlier_file();
  }
}

void byte_file::end_early() noexcept {
  give_up();
  report_earlier_file();
}

void byte_file::report_earlier_file() const noexcept {
  const std::string& earlier = target_.earlier_file();
  if (earlier.empty()) return;
  try {
    print_line("       The SWD file '", name_, "' holds the ", steps_, steps_ == 1 ? " step" : " steps",
               " this run wrote; the earlier file of that name is kept as '", earlier, "'.");
  } catch (...) {  // no memory for the line: the file stays, unnamed
  }
}

void byte_file::fail(std::string_view what, int error_number) {
  give_up();
  print_file_error(what, "SWD file", name_, error_number, replacements());
  report_earlier_file();
  error_stop();
}

void byte_file::fail_companion(std::string_view what, int error_number) {
  give_up();
  print_file_error(what, companion_->kind, companion_->name, error_number, replacements());
  report_earlier_file();
  error_stop();
}

void byte_file::fail_sync(int error_number) {
  give_up();
  print_folder_sync_error("SWD file", name_, error_number, replacements());
  report_earlier_file();
  error_stop();
}

void byte_file::fail_companion_sync(int error_number) {
  give_up();
  print_folder_sync_error(companion_->kind, companion_->name, error_number, replacements());
  report_earlier_file();
  error_stop();
}

std::vector<const file_replacement*> byte_file::replacements() const {
  std::vector<const file_replacement*> all{&target_};
  if (companion_) all.push_back(&companion_->target);
  return all;
}

void byte_file::give_up() noexcept {
  // A companion not in place is no result (a temporary file, or a file written in place that did
  // not take its text whole); one in place is only closed.
  if (companion_) companion_->target.abandon();
  if (!target_.placed()) {
    // The first block was not whole, or its companion was not: neither is a result, and the
    // earlier files of both names stay as they were (a reader never meets a file without its
    // header and first step). A file written in place is removed, as it holds no result.
    target_.abandon();
    return;
  }
  if (target_.stream() == nullptr) return;
  // A later write failed (a full disk, a file-size limit): the system may have taken part of the
  // block, so the file would end inside a step. Closing first lets the stream push out (or drop)
  // whatever it still holds; cutting afterwards removes it with the fragment.
  target_.close();
  // Only a regular file is cut: a name that leads to a device (a link to /dev/full) is left
  // alone. Back to the end of the last whole step, and the header says how many steps the file
  // holds, so that a reader that trusts the count reads no step that is not there.
  if (!regular_file_size(target_.path())) return;
  std::error_code ignored;
  std::filesystem::resize_file(target_.path(), whole_length_, ignored);
  write_step_count();
}

void byte_buffer::put_i32(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int shift = 0; shift < 32; shift += 8)
    bytes_.push_back(static_cast<unsigned char>((u >> shift) & 0xFFu));
}

void byte_buffer::put_f32(double v) {
  const float f = static_cast<float>(v);
  if (!std::isfinite(f)) {
    const swd_value_range range =
        std::isfinite(v) ? swd_value_range::beyond_binary32 : swd_value_range::not_finite;
    if (range > worst_) worst_ = range;
  }
  const auto u = std::bit_cast<std::uint32_t>(f);
  for (int shift = 0; shift < 32; shift += 8)
    bytes_.push_back(static_cast<unsigned char>((u >> shift) & 0xFFu));
}

void byte_buffer::put_text(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }

namespace {

// Header bytes common to both shapes, from `magic` through `order`. Returns the offset of the
// step count `nsteps` in `out`.
std::size_t put_common_header(byte_buffer& out, std::int32_t shape, const swd_header_values& h) {
  out.put_f32(static_cast<double>(swd_magic));
  out.put_i32(swd_format);
  out.put_i32(shape);
  out.put_i32(h.amp);

  // Program name: NUL-terminated, padded with blanks. The text is cut so the NUL always fits.
  std::string prog(rtrim(h.program).substr(0, prog_bytes - 1));
  prog.push_back('\0');
  prog.resize(prog_bytes, ' ');
  out.put_text(prog);

  // Local time at which the file was opened, "YYYY-MM-DD hh:mm:ss" and a NUL.
  const local_date_time now = current_platform().now();
  char date[date_bytes + 8] = {};
  std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day, now.hour,
                now.minute, now.second);
  std::string date_text(date, std::strlen(date));
  date_text.resize(date_bytes, '\0');
  out.put_text(date_text);

  // The input text, NUL-terminated; nid counts the NUL.
  const std::string_view cid = rtrim(h.nml_text);
  if (cid.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    print_line("Error: The input text is too long for the SWD header.");
    error_stop();
  }
  out.put_i32(static_cast<std::int32_t>(cid.size() + 1));
  out.put_text(cid);
  out.put_text(std::string_view("\0", 1));

  out.put_f32(h.grav);
  out.put_f32(h.lscale);
  out.put_i32(0);  // nstrip
  const std::size_t nsteps_offset = out.bytes().size();
  out.put_i32(h.nsteps);
  out.put_f32(h.dt);
  out.put_i32(h.order);
  return nsteps_offset;
}

}  // namespace

void require_binary32(std::string_view field, double value, const std::string& file_name) {
  if (fits_binary32(value)) return;
  print_line("Error: The SWD header value ", field, " = ", value, " is not a finite 4-byte real; the file '",
             file_name, "' is not written.");
  error_stop();
}

}  // namespace swd_detail

// ---------------------------------------------------------------------------------------------
// What both shapes share.

swd_writer::swd_writer(std::string_view writer, const std::string& file_name, const swd_header_values& header,
                       std::int32_t infinite_depth_shape, std::int32_t finite_depth_shape,
                       std::initializer_list<std::int32_t> counts, std::initializer_list<double> spacings,
                       std::size_t values_per_array)
    : writer_(writer), amp_(header.amp), nsteps_(header.nsteps) {
  const bool finite_depth = header.depth.has_value() && *header.depth > 0.0;
  shape_ = finite_depth ? finite_depth_shape : infinite_depth_shape;
  using swd_detail::require_binary32;
  require_binary32("grav", header.grav, file_name);
  require_binary32("lscale", header.lscale, file_name);
  require_binary32("dt", header.dt, file_name);
  for (const double spacing : spacings) require_binary32("dk", spacing, file_name);
  if (finite_depth) require_binary32("d", *header.depth, file_name);

  // The header is built now, so its date is the start of the run, and written with the first
  // step: a run that fails before that step leaves an earlier file of the name as it was.
  swd_detail::byte_buffer head;
  nsteps_offset_ = static_cast<long>(swd_detail::put_common_header(head, shape_, header));
  for (const std::int32_t count : counts) head.put_i32(count);
  for (const double spacing : spacings) head.put_f32(spacing);
  if (finite_depth) head.put_f32(*header.depth);
  header_ = std::move(head.bytes());

  // One step holds values_per_array complex values (8 bytes) per array; reserve it once.
  const std::size_t arrays = amp_ < 3 ? 4 : 2;
  const std::size_t step_bytes = arrays * 8u * values_per_array;
  // The first block is the header with the first step (the header alone without steps).
  file_ = swd_detail::byte_file(file_name, header_.size() + (nsteps_ > 0 ? step_bytes : 0u), nsteps_offset_);
  record_.clear();
  record_.bytes().reserve(step_bytes);
}

void swd_writer::start_file(std::span<const unsigned char> first_step) {
  // One block: a failure leaves no file that holds the header without the step, and once the
  // block is in place (its folder's sync may still fail) the file holds that step.
  file_.count_steps(first_step.empty() ? 0 : 1);
  file_.start({header_, first_step});
  header_ = {};
}

swd_value_range swd_writer::write_step(const_spectrum_view a1, const_spectrum_view a2, const_spectrum_view a3,
                                       const_spectrum_view a4) {
  assert(is_open());
  record_.clear();
  put_array(record_, a1);
  put_array(record_, a2);
  if (amp_ < 3) {
    put_array(record_, a3);
    put_array(record_, a4);
  }
  if (record_.worst() != swd_value_range::fits) return record_.worst();
  if (file_.is_open())
    file_.write({record_.bytes()});
  else
    start_file(record_.bytes());
  ++steps_written_;  // a step counts once it is whole in the file (a failed write ends the run)
  file_.count_steps(steps_written_);
  return swd_value_range::fits;
}

swd_writer::~swd_writer() {
  // Still open: the run is unwinding (a fatal error, a stop signal), between steps, so the file
  // holds whole steps only; the header then says how many, and an earlier file of the name stays
  // beside it, named on the listing. Before the first step nothing was written: the file member
  // leaves an earlier file alone.
  if (file_.is_open()) file_.end_early();
}

void swd_writer::close(run_outcome outcome) {
  if (!is_open()) return;
  if (steps_written_ != nsteps_) {
    print_line("WARNING: from ", writer_, " :: close");
    print_line("Specified number of time steps = ", nsteps_);
    print_line("Number of provided time steps = ", steps_written_);
  }
  if (!file_.is_open()) {
    // A run that failed before its first step leaves an earlier file of the name as it was; one
    // that ended normally without a step (no spatial outputs) still leaves its header.
    if (outcome == run_outcome::failed) {
      file_ = swd_detail::byte_file();
      return;
    }
    start_file({});
  }
  file_.close(outcome, nsteps_);
}

// ---------------------------------------------------------------------------------------------
// Long-crested seas.

swd_write_shape_1_or_2::swd_write_shape_1_or_2(const std::string& file_name, const swd_header_values& header,
                                               std::int32_t grid_nx, double dk)
    : swd_writer("swd_write_shape_1_or_2", file_name, header, 1, 2, {grid_nx / 2}, {dk},
                 static_cast<std::size_t>(grid_nx / 2 + 1)),
      grid_nx_(grid_nx),
      n_(grid_nx / 2) {}

void swd_write_shape_1_or_2::put_array(swd_detail::byte_buffer& out, const_spectrum_view a) const {
  assert(a.data() != nullptr && a.nx() >= n_ + 1 && a.ny() >= 1);
  const bool nyquist = grid_nx_ % 2 == 0;
  for (int j = 0; j <= n_; ++j) {
    const complex x = a(j, 0);
    if (j == 0 || (j == n_ && nyquist)) {
      // Self-conjugate terms: only the real part exists, and the mode is its own partner.
      out.put_complex(x.real(), 0.0);
    } else {
      const complex c = 2.0 * std::conj(x);
      out.put_complex(c.real(), c.imag());
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Short-crested seas.

swd_write_shape_4_or_5::swd_write_shape_4_or_5(const std::string& file_name, const swd_header_values& header,
                                               std::int32_t grid_nx, std::int32_t grid_ny, double dkx,
                                               double dky)
    : swd_writer("swd_write_shape_4_or_5", file_name, header, 4, 5, {grid_nx / 2, grid_ny / 2}, {dkx, dky},
                 static_cast<std::size_t>(grid_nx / 2 + 1) * static_cast<std::size_t>(2 * (grid_ny / 2) + 1)),
      grid_nx_(grid_nx),
      grid_ny_(grid_ny),
      nx_(grid_nx / 2),
      ny_(grid_ny / 2) {}

void swd_write_shape_4_or_5::put_array(swd_detail::byte_buffer& out, const_spectrum_view a) const {
  assert(a.data() != nullptr && a.nx() >= nx_ + 1 && a.ny() == grid_ny_);
  const bool nyquist_x = grid_nx_ % 2 == 0;
  const bool nyquist_y = grid_ny_ % 2 == 0;
  for (int jx = 0; jx <= nx_; ++jx) {
    // Rows kx > 0 stand for their partners at -kx as well, except a Nyquist row of its own.
    const double f = (jx == 0 || (nyquist_x && jx == nx_)) ? 1.0 : 2.0;
    for (int jy = -ny_; jy <= ny_; ++jy) {
      const int column = jy >= 0 ? jy : grid_ny_ + jy;
      // For even ny both ends read the same Nyquist column: each carries half of it.
      const double g = (nyquist_y && (jy == -ny_ || jy == ny_)) ? 0.5 : 1.0;
      const complex c = (f * g) * std::conj(a(jx, column));
      out.put_complex(c.real(), c.imag());
    }
  }
}

}  // namespace nerix
