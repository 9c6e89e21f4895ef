#pragma once
// A run of the built program that cannot hang or fill the machine: started in a folder of the
// test's own with a time limit, and, as a test asks, under a tracer (strace), with a file-size
// limit or with a cap on its resident memory. A run past a limit is killed and fails its test.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/scratch_dir.hpp"

namespace nerix::testing {

/// How a bounded run is started and where it is stopped.
struct run_bounds {
  int seconds = 120;  // killed when it has not ended after this time
  // Killed when its resident memory passes this [kB]; 0 for no cap.
  long most_memory_kb = 0;
  // Soft limit of the size of the files it writes (`ulimit -f`, in bytes), with the default action
  // of SIGXFSZ (the process is killed) as a shell leaves it.
  rlim_t file_size = RLIM_INFINITY;
  // Standard error to "err.txt" apart from standard output ("out.txt"), or into "out.txt" with it.
  bool err_apart = false;
  // The command line of a program that starts it, such as strace with its options (none if empty).
  std::vector<std::string> tracer = {};
};

/// What a bounded run left: its exit status (128 + n when killed by signal n, -1 when it was killed
/// at a limit), its peak resident memory [kB], its listing, standard output (with standard error
/// unless that went apart) and standard error.
struct bounded_run {
  int status = -1;
  long peak_kb = 0;
  std::string listing;
  std::string out;
  std::string err;
};

/// Runs the built nerix in `dir` with `arguments` within `bounds`.
inline bounded_run run_bounded(const scratch_dir& dir, const std::vector<std::string>& arguments,
                               const run_bounds& bounds = {}) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.file(".").c_str()) != 0) ::_exit(120);
    const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = bounds.err_apart ? ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644) : out;
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    // The program gets its standard streams and no other descriptor of the test's.
    if (out > STDERR_FILENO) ::close(out);
    if (err != out && err > STDERR_FILENO) ::close(err);
    if (bounds.file_size != RLIM_INFINITY) {
      rlimit r{};
      ::getrlimit(RLIMIT_FSIZE, &r);
      r.rlim_cur = bounds.file_size;
      if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(123);
      std::signal(SIGXFSZ, SIG_DFL);
    }
    if (!bounds.tracer.empty()) {
      // The leak check of a sanitizer build cannot run under ptrace and would fail the run.
      const char* options = std::getenv("ASAN_OPTIONS");
      const std::string asan =
          (options != nullptr ? std::string(options) + ":" : std::string()) + "detect_leaks=0";
      ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
    }
    std::vector<char*> argv;
    for (const std::string& t : bounds.tracer) argv.push_back(const_cast<char*>(t.c_str()));
    argv.push_back(const_cast<char*>(NERIX_EXE));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(121);
  }
  bounded_run r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(bounds.seconds);
  const long page_kb = ::sysconf(_SC_PAGESIZE) / 1024;
  int status = 0;
  rusage usage{};
  for (;;) {
    if (::wait4(pid, &status, WNOHANG, &usage) == pid) {
      r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      r.peak_kb = usage.ru_maxrss;
      break;
    }
    // A run past its time or its memory is killed: a reader without bound would take the
    // machine's memory (an address-space limit would stop it too, but the sanitizers need more).
    long resident = 0;
    if (bounds.most_memory_kb > 0) {
      std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
      long size = 0;
      statm >> size >> resident;
    }
    if (std::chrono::steady_clock::now() > deadline ||
        (bounds.most_memory_kb > 0 && resident * page_kb > bounds.most_memory_kb)) {
      ::kill(pid, SIGKILL);
      ::wait4(pid, &status, 0, &usage);
      r.peak_kb = std::max(usage.ru_maxrss, resident * page_kb);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  r.listing = read_file(dir.file("NERIX.LIS"));
  r.out = read_file(dir.file("out.txt"));
  if (bounds.err_apart) r.err = read_file(dir.file("err.txt"));
  return r;
}

}  // namespace nerix::testing
