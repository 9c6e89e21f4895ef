#include "framework/stream_read.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "framework/platform.hpp"

namespace nerix {
namespace {

// Closes the descriptor however the read ends.
class read_descriptor {
 public:
  explicit read_descriptor(int fd) : fd_(fd) {}
  ~read_descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  read_descriptor(const read_descriptor&) = delete;
  read_descriptor& operator=(const read_descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A tenth of a second: a stop request is heard at once to the eye, and an idle wait costs
// nothing measurable.
constexpr int wait_ms = 100;

}  // namespace

std::string special_file_kind(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return {};
  if (S_ISFIFO(info.st_mode)) return "a named pipe";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  if (S_ISCHR(info.st_mode)) return "a character device";
  if (S_ISBLK(info.st_mode)) return "a block device";
  return "a special file";
}

stream_text read_stream_heeding_stop(const std::string& path) {
  stream_text result;
  // O_NONBLOCK: the open of a named pipe does not wait for a writer, and a read of an empty pipe
  // whose writer is still there returns EAGAIN in place of waiting.
  const read_descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    result.open_error = errno;
    return result;
  }
  char buffer[65536];
  for (;;) {
    if (stop_signal() != 0) {
      result.stop_signal = stop_signal();
      return result;
    }
    // A named pipe with no writer yet reports nothing (on Linux not even a hang-up, and a read
    // would return 0 as at its end): only a poll that reports data or the end of the last writer
    // lets the read go on.
    pollfd p{fd.get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;  // a signal: looked at above
      result.read_error = errno;
      return result;
    }
    if (ready == 0) continue;
    if ((p.revents & POLLNVAL) != 0) {
      result.read_error = EBADF;
      return result;
    }
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n > 0) {
      result.text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return result;  // every writer has gone and the data is all read
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      result.read_error = errno;
      return result;
    }
  }
}

}  // namespace nerix
