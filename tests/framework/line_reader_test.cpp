// The one reader of input and data files: lines and their bound, a read that fails told from the
// end of the file, files that are not regular ones read without letting them hold the program
// past a stop request.
#include "framework/line_reader.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/pipe_writer.hpp"
#include "framework/platform.hpp"
#include "framework/scratch_dir.hpp"
#include "framework/stop_request.hpp"

namespace nerix {
namespace {

using testing::open_pipe_writer;
using testing::scratch_dir;

// Every line of the file, and how the reading ended.
struct lines_read {
  std::vector<std::string> lines;
  line_failure failure = line_failure::none;
  int line_number = 0;  // of the line read last, or of the one a failure came at
};
lines_read read_all(line_reader& reader) {
  lines_read r;
  std::string line;
  while (reader.next(line)) r.lines.push_back(line);
  r.failure = reader.failure();
  r.line_number = reader.line_number();
  return r;
}
lines_read read_file_lines(const std::string& text, line_limits limits = {}) {
  const scratch_dir dir;
  testing::write_file(dir.file("f.txt"), text);
  line_reader reader(dir.file("f.txt"), limits);
  return read_all(reader);
}

TEST(LineReader, LinesAsTheLineFeedsEndThem) {
  using v = std::vector<std::string>;
  EXPECT_EQ(read_file_lines("").lines, v{});
  EXPECT_EQ(read_file_lines("\n").lines, v{""});
  EXPECT_EQ(read_file_lines("a\n\n  b c\n").lines, (v{"a", "", "  b c"}));
  EXPECT_EQ(read_file_lines("a\nlast").lines, (v{"a", "last"}));  // no line feed after the last line
  EXPECT_EQ(read_file_lines("a\r\nb\r\n\r\n").lines, (v{"a", "b", ""}));
  EXPECT_EQ(read_file_lines("a\rb\n").lines, (v{"a\rb"}));  // only a carriage return before the feed goes
  const lines_read r = read_file_lines("1\n2\n3\n");
  EXPECT_EQ(r.failure, line_failure::none);
  EXPECT_EQ(r.line_number, 3);
  // Lines far longer than one read of the file.
  const std::string long_line(200000, 'x');
  EXPECT_EQ(read_file_lines(long_line + "\n" + long_line).lines, (v{long_line, long_line}));
}

// A line of `longest` characters is read, one more is refused at its line; a carriage return of a
// CRLF line end is no character of the line. Beyond `kept` the line is read past, and whether
// only blanks were dropped is told.
TEST(LineReader, TheBoundOfALine) {
  const line_limits limits{10, 20};
  struct row {
    std::string text;
    line_failure failure;
    int line_number;
    std::string last;  // the line read last
    std::size_t length;
    bool only_blanks;
  };
  const row rows[] = {
      {"ok\n" + std::string(20, 'x') + "\n", line_failure::none, 2, std::string(10, 'x'), 20, false},
      {"ok\n" + std::string(20, 'x') + "\r\n", line_failure::none, 2, std::string(10, 'x'), 20, false},
      {"ok\n" + std::string(21, 'x') + "\n", line_failure::too_long, 2, "", 0, true},
      {"ok\n" + std::string(21, 'x'), line_failure::too_long, 2, "", 0, true},
      {"ok\n" + std::string(20, 'x') + "\rx\n", line_failure::too_long, 2, "", 0, true},
      {"0123456789" + std::string(10, ' ') + "\r\n", line_failure::none, 1, "0123456789", 20, true},
      {"0123456789" + std::string(9, ' ') + "x\n", line_failure::none, 1, "0123456789", 20, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    const scratch_dir dir;
    testing::write_file(dir.file("f.txt"), r.text);
    line_reader reader(dir.file("f.txt"), limits);
    std::string line, last;
    while (reader.next(line)) last = line;
    if (r.failure == line_failure::none) {
      EXPECT_EQ(last, r.last);
      EXPECT_EQ(reader.length(), r.length);
      EXPECT_EQ(reader.dropped_only_blanks(), r.only_blanks);
    }
    EXPECT_EQ(reader.failure(), r.failure);
    EXPECT_EQ(reader.line_number(), r.line_number);
  }
}

// A kept line that grows over several reads never holds more than the characters it keeps: the
// string library rounds a reservation between its capacity and twice that up to twice, which
// would hold up to twice the bound (32 MiB for a data line at its bound).
TEST(LineReader, KeptLineGrowingOverReadsHoldsNoMoreThanItKeeps) {
  const scratch_dir dir;
  // The second line begins 599 characters before the end of the first read.
  testing::write_file(dir.file("f.txt"),
                      std::string(65536 - 600, 'a') + "\n" + std::string(5000, 'b') + "\n");
  line_reader reader(dir.file("f.txt"), {1000, 100000});
  std::string first;
  ASSERT_TRUE(reader.next(first));
  std::string second;
  ASSERT_TRUE(reader.next(second));
  EXPECT_EQ(second, std::string(1000, 'b'));
  EXPECT_LE(second.capacity(), 1000u);
}

// An endless device is refused at its first line after a bounded read, with the line it holds
// never above the bound; the default bound takes milliseconds to reach.
TEST(LineReader, EndlessDeviceIsRefusedAtItsLine) {
  {
    line_reader reader("/dev/zero", {1000, 100000});
    std::string line;
    EXPECT_FALSE(reader.next(line));
    EXPECT_EQ(reader.failure(), line_failure::too_long);
    EXPECT_EQ(reader.line_number(), 1);
    EXPECT_EQ(reader.failure_text(), "the line is longer than 100000 characters");
    EXPECT_LE(line.capacity(), 1000u);
  }
  line_reader reader("/dev/zero");
  std::string line;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(reader.next(line));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(reader.failure(), line_failure::too_long);
  EXPECT_LE(line.capacity(), longest_data_line);
  EXPECT_FALSE(reader.next(line));  // a failure stays
}

// A regular file whose very first read fails: /proc/self/mem reads the process's memory at the
// file position, and address 0 is never mapped.
TEST(LineReader, ReadThatFailsIsNoEndOfTheFile) {
  line_reader reader("/proc/self/mem");
  ASSERT_TRUE(reader.is_open());
  std::string line;
  EXPECT_FALSE(reader.next(line));
  EXPECT_EQ(reader.failure(), line_failure::read);
  EXPECT_EQ(reader.error(), EIO);
  EXPECT_EQ(reader.line_number(), 1);
  EXPECT_EQ(reader.failure_text(), "the read failed (Input/output error)");
  listing_capture capture;
  EXPECT_THROW(reader.refuse(), fatal_stop);
  EXPECT_EQ(capture.text(),
            " Error reading file /proc/self/mem, line 1: the read failed (Input/output error).\n");
}

// A read that fails after some lines: the master of a pseudo-terminal gives what its other end
// wrote, then fails with EIO once that end is closed. The lines before it are read; the failure
// names the line it came at.
TEST(LineReader, ReadThatFailsAfterSomeLines) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  termios raw{};
  ASSERT_EQ(::tcgetattr(slave, &raw), 0);
  ::cfmakeraw(&raw);  // the bytes as written: no line-end conversion, no echo
  ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
  const std::string text = "100.0 0.0 20.0\n200.0 0.0 20.0\n300.0 0.0";
  ASSERT_EQ(::write(slave, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(slave);
  line_reader reader("structures.dat", master, {});
  const lines_read r = read_all(reader);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"100.0 0.0 20.0", "200.0 0.0 20.0"}));
  EXPECT_EQ(r.failure, line_failure::read);
  EXPECT_EQ(reader.error(), EIO);
  EXPECT_EQ(r.line_number, 3);
}

TEST(LineReader, NamesThatCannotBeRead) {
  const scratch_dir dir;
  for (const auto& [path, error] : {std::pair{dir.file("none"), ENOENT}, std::pair{dir.file("."), EISDIR}}) {
    SCOPED_TRACE(path);
    line_reader reader(path);
    EXPECT_FALSE(reader.is_open());
    EXPECT_EQ(reader.failure(), line_failure::open);
    EXPECT_EQ(reader.error(), error);
    std::string line;
    EXPECT_FALSE(reader.next(line));
    listing_capture capture;
    EXPECT_THROW(reader.refuse(), fatal_stop);
    EXPECT_EQ(capture.text(), " Error: cannot open file " + path + " for reading.\n");
  }
}

// A UTF-8 byte-order mark at the start of a file is no part of its first line (a structures file
// saved so would otherwise begin with three bytes no number reader takes); the first bytes of
// one that the file does not go on with, and a mark anywhere else, are characters as any other.
TEST(LineReader, ByteOrderMarkAtTheStartIsPassedOver) {
  using v = std::vector<std::string>;
  const std::string mark = "\xEF\xBB\xBF";
  struct row {
    std::string text;
    v lines;
  };
  const row rows[] = {
      {mark + "# legs\n1000.0 0.0 8.0\n", v{"# legs", "1000.0 0.0 8.0"}},
      {mark, v{}},
      {mark + "\r\n", v{""}},
      {mark + mark + "x\n", v{mark + "x"}},
      {"\xEF\xBBx\n", v{"\xEF\xBBx"}},
      {"\xEF\xBB", v{"\xEF\xBB"}},
      {"a\n" + mark + "b\n", v{"a", mark + "b"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    const lines_read got = read_file_lines(r.text);
    EXPECT_EQ(got.lines, r.lines);
    EXPECT_EQ(got.failure, line_failure::none);
    EXPECT_EQ(got.line_number, static_cast<int>(r.lines.size()));
  }
  // The mark of a line at its bound counts against nothing, and is passed over again when the file
  // is read again from its start.
  const scratch_dir dir;
  testing::write_file(dir.file("f.txt"), mark + "0123456789\n");
  line_reader reader(dir.file("f.txt"), {10, 10});
  std::string line;
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line, "0123456789");
  EXPECT_EQ(reader.length(), 10u);
  ASSERT_TRUE(reader.rewind());
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line, "0123456789");

  // A pipe that gives the mark in two pieces.
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);
  std::thread writer([&] {
    const int fd = open_pipe_writer(dir.file("pipe"), std::chrono::seconds(10));
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, 0);
    (void)!::write(fd, "\xEF", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    (void)!::write(fd,
                   "\xBB\xBF"
                   "1 2\n",
                   6);
    ::close(fd);
  });
  line_reader pipe(dir.file("pipe"));
  const lines_read piped = read_all(pipe);
  writer.join();
  EXPECT_EQ(piped.lines, v{"1 2"});
}

TEST(LineReader, RewindOnlyWhereTheFileCanBeReadAgain) {
  const scratch_dir dir;
  testing::write_file(dir.file("f.txt"), "a\nb\n");
  line_reader reader(dir.file("f.txt"));
  std::string line;
  while (reader.next(line)) {
  }
  ASSERT_TRUE(reader.rewind());
  EXPECT_EQ(reader.line_number(), 0);
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line, "a");

  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);
  line_reader pipe(dir.file("pipe"));
  std::thread writer([&] {
    const int fd = open_pipe_writer(dir.file("pipe"), std::chrono::seconds(10));
    if (fd < 0) return;
    (void)!::write(fd, "x\n", 2);
    ::close(fd);
  });
  while (pipe.next(line)) {
  }
  writer.join();
  EXPECT_FALSE(pipe.rewind());
  EXPECT_EQ(pipe.failure(), line_failure::reposition);
}

// A named pipe that no writer ever opens: with a stop request pending the read returns at once,
// having read nothing, where a plain open would wait for ever.
TEST(LineReader, StopRequestEndsTheWaitForAWriter) {
  const scratch_dir dir;
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);
  // Should the read wait in spite of the request, a writer that comes and goes after ten seconds
  // ends it, and the test fails in place of hanging.
  std::atomic<bool> done = false;
  std::thread rescue([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done) ::close(::open(dir.file("pipe").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  });
  set_stop_signal(SIGTERM);
  line_reader reader(dir.file("pipe"));
  std::string line;
  const bool got = reader.next(line);
  set_stop_signal(0);
  done = true;
  rescue.join();
  EXPECT_FALSE(got);
  EXPECT_EQ(reader.failure(), line_failure::stopped);
  EXPECT_THROW(reader.refuse(), stop_requested);
}

// A writer that comes late, pauses between its pieces (the reader meets an empty pipe with a
// writer, then the data) and then goes: the lines are whole, in order, and end when it goes.
TEST(LineReader, WriterWithPausesGivesTheWholeText) {
  const scratch_dir dir;
  const std::string path = dir.file("pipe");
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  const std::string first = "&HOSM\n  NX = 8\n";
  const std::string second(100000, 'x');  // more than one read and more than the pipe holds
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const int fd = open_pipe_writer(path, std::chrono::seconds(10));
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, 0);  // writes that wait for the reader to take the data
    (void)!::write(fd, first.data(), first.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    (void)!::write(fd, second.data(), second.size());
    ::close(fd);
  });
  line_reader reader(path);
  const lines_read r = read_all(reader);
  writer.join();
  EXPECT_EQ(r.failure, line_failure::none);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"&HOSM", "  NX = 8", second}));
}

}  // namespace
}  // namespace nerix
