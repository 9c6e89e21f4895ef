#include "framework/line_reader.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/platform.hpp"
#include "framework/stop_request.hpp"

namespace nerix {
namespace {

// One read takes at most this much; it is all the reader holds besides the kept line.
constexpr std::size_t buffer_size = 65536;

// A tenth of a second: a stop request is heard at once to the eye, and an idle wait costs
// nothing measurable.
constexpr int wait_ms = 100;

// The UTF-8 byte-order mark, which some editors put at the start of every text file they save.
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Appends `n` characters to `line` without letting its capacity run past `limit` (the doubling
// of a growing string would hold up to twice the bound).
void append_bounded(std::string& line, const char* text, std::size_t n, std::size_t limit) {
  const std::size_t needed = line.size() + n;
  if (needed > line.capacity()) {
    const std::size_t wanted = std::min(limit, std::max(needed, 2 * line.capacity()));
    if (wanted < 2 * line.capacity()) {
      // The library rounds a reservation short of twice the capacity up to twice: a new string
      // reserved from empty takes the capacity asked for.
      std::string exact;
      exact.reserve(wanted);
      exact.assign(line);
      line.swap(exact);
    } else {
      line.reserve(wanted);
    }
  }
  line.append(text, n);
}

}  // namespace

line_reader::line_reader(std::string path, line_limits limits)
    : path_(std::move(path)), limits_(limits), buffer_(new char[buffer_size]) {
  // Without O_NONBLOCK the open of a named pipe waits for a writer inside one system call, which
  // a stop signal does not end. A regular file is read as usual either way.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    fail(line_failure::open, errno);
    return;
  }
  open_descriptor(fd);
}

line_reader::line_reader(std::string name, int fd, line_limits limits)
    : path_(std::move(name)), limits_(limits), buffer_(new char[buffer_size]) {
  open_descriptor(fd);
}

void line_reader::open_descriptor(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    fail(line_failure::open, error);
    return;
  }
  // A folder opens for reading, and a read of it fails: it is no file to read.
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    fail(line_failure::open, EISDIR);
    return;
  }
  fd_ = fd;
  polled_ = !S_ISREG(info.st_mode);
}

line_reader::~line_reader() {
  if (fd_ >= 0) ::close(fd_);
}

void line_reader::fail(line_failure why, int error) {
  failure_ = why;
  error_ = error;
}

bool line_reader::fill() {
  begin_ = 0;
  end_ = 0;
  for (;;) {
    if (polled_) {
      if (stop_signal() != 0) {
        fail(line_failure::stopped, 0);
        return false;
      }
      // A named pipe with no writer yet reports nothing (on Linux not even a hang-up, and a read
      // would return 0 as at its end): only a poll that reports data or the end of the last
      // writer lets the read go on.
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, wait_ms);
      if (ready < 0) {
        if (errno == EINTR) continue;  // a signal: looked at above
        fail(line_failure::read, errno);
        return false;
      }
      if (ready == 0) continue;
      if ((p.revents & POLLNVAL) != 0) {
        fail(line_failure::read, EBADF);
        return false;
      }
    }
    const ssize_t n = ::read(fd_, buffer_.get(), buffer_size);
    if (n >= 0) {
      end_ = static_cast<std::size_t>(n);
      return true;
    }
    if (errno == EINTR || (polled_ && (errno == EAGAIN || errno == EWOULDBLOCK))) continue;
    fail(line_failure::read, errno);
    return false;
  }
}

bool line_reader::pass_byte_order_mark(std::size_t& matched) {
  matched = 0;
  while (matched < byte_order_mark.size()) {
    if (begin_ == end_) {
      if (at_end_) return true;
      if (!fill()) return false;
      if (end_ == 0) {
        at_end_ = true;
        return true;
      }
    }
    if (buffer_[begin_] != byte_order_mark[matched]) return true;
    ++begin_;
    ++matched;
  }
  return true;
}

bool line_reader::next(std::string& line) {
  line.clear();
  if (failure_ != line_failure::none) return false;
  std::size_t length = 0;
  std::size_t dropped_nonblank = 0;
  bool any = false;  // whether the line has a character or its line feed
  char last = '\0';  // its last character
  // Appends `n` characters of the line, none a line feed: the part that is kept, then the part
  // read past.
  const auto take = [&](const char* start, std::size_t n) {
    const std::size_t keep = length < limits_.kept ? std::min(n, limits_.kept - length) : 0;
    append_bounded(line, start, keep, limits_.kept);
    for (std::size_t i = keep; i < n; ++i)
      if (start[i] != ' ') ++dropped_nonblank;
    if (n > 0) last = start[n - 1];
    length += n;
  };
  if (at_start_) {
    // A byte-order mark is no character of the first line; the beginning of one that the file
    // does not go on with is (a file in another encoding that starts with those bytes).
    at_start_ = false;
    std::size_t matched = 0;
    if (!pass_byte_order_mark(matched)) {
      ++line_number_;
      return false;
    }
    if (matched > 0 && matched < byte_order_mark.size()) {
      any = true;
      take(byte_order_mark.data(), matched);
    }
  }
  for (;;) {
    if (begin_ == end_) {
      if (at_end_) break;
      if (!fill()) {
        ++line_number_;  // the line the read was for
        line.clear();
        return false;
      }
      if (end_ == 0) {
        at_end_ = true;
        break;
      }
    }
    any = true;
    const char* start = buffer_.get() + begin_;
    const std::size_t available = end_ - begin_;
    const auto* feed = static_cast<const char*>(std::memchr(start, '\n', available));
    const std::size_t n = feed != nullptr ? static_cast<std::size_t>(feed - start) : available;
    take(start, n);
    begin_ += n;
    // One character more than the bound may be the carriage return of a CRLF line end.
    if (length > limits_.longest + 1) {
      ++line_number_;
      line.clear();
      fail(line_failure::too_long, 0);
      return false;
    }
    if (feed != nullptr) {
      ++begin_;
      break;
    }
  }
  if (!any) return false;  // the end of the file
  ++line_number_;
  if (length > 0 && last == '\r') {
    if (length > limits_.kept)
      --dropped_nonblank;
    else
      line.pop_back();
    --length;
  }
  if (length > limits_.longest) {
    line.clear();
    fail(line_failure::too_long, 0);
    return false;
  }
  length_ = length;
  dropped_nonblank_ = dropped_nonblank;
  return true;
}

bool line_reader::rewind() {
  if (failure_ != line_failure::none) return false;
  if (::lseek(fd_, 0, SEEK_SET) != 0) {
    fail(line_failure::reposition, errno);
    return false;
  }
  begin_ = 0;
  end_ = 0;
  at_end_ = false;
  at_start_ = true;
  line_number_ = 0;
  length_ = 0;
  dropped_nonblank_ = 0;
  return true;
}

std::string line_reader::failure_text() const {
  switch (failure_) {
    case line_failure::none:
      return {};
    case line_failure::open:
      return "the file cannot be opened (" + std::string(std::strerror(error_)) + ")";
    case line_failure::read:
      return "the read failed (" + std::string(std::strerror(error_)) + ")";
    case line_failure::too_long:
      return "the line is longer than " + std::to_string(limits_.longest) + " characters";
    case line_failure::stopped:
      return "a stop request came while the file was awaited";
    case line_failure::reposition:
      return "the file cannot be read again from its start (" + std::string(std::strerror(error_)) + ")";
  }
  return {};
}

void line_reader::refuse() const {
  if (failure_ == line_failure::stopped) throw_stop_requested();
  if (failure_ == line_failure::open)
    print_line("Error: cannot open file ", path_, " for reading.");
  else
    print_line("Error reading file ", path_, ", line ", line_number_, ": ", failure_text(), ".");
  error_stop();
}

std::string remaining_text(line_reader& file) {
  std::string text;
  std::string line;
  while (file.next(line)) {
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace nerix
