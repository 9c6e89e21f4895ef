#pragma once
// A full disk made without root privileges, for a test run in a copy of the process
// (`succeeds_in_separate_process`): past the file-size limit a write stores what fits and then
// fails (EFBIG), as on a disk that has filled up.
#include <sys/resource.h>

#include <csignal>

namespace nerix::test {

/// Lowers the soft limit of the size of the files this process writes to `bytes` and ignores
/// SIGXFSZ, so a write beyond it fails in place of killing the process. False when it cannot.
inline bool lower_file_size_limit(rlim_t bytes) {
  rlimit r{};
  if (::getrlimit(RLIMIT_FSIZE, &r) != 0) return false;
  r.rlim_cur = bytes;
  return ::setrlimit(RLIMIT_FSIZE, &r) == 0 && std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
}

}  // namespace nerix::test
