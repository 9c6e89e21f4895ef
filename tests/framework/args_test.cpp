#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/arguments.hpp"
#include "framework/platform.hpp"
#include "framework/scratch_dir.hpp"

namespace nerix {
namespace {

std::vector<std::string_view> known_name_keys() {
  std::vector<std::string_view> keys;
  static std::vector<std::string> negated;
  negated.clear();
  for (const known_argument& a : known_arguments())
    if (a.negatable) negated.push_back("NO" + std::string(a.name));
  for (const known_argument& a : known_arguments()) keys.push_back(a.name);
  for (const std::string& n : negated) keys.emplace_back(n);
  return keys;
}

TEST(Arguments, KnownTable) {
  const auto table = known_arguments();
  ASSERT_EQ(table.size(), 34u);
  EXPECT_EQ(table.front().name, "EXECUTABLE");
  EXPECT_EQ(table[20].name, "ARGINFO");
  EXPECT_EQ(table.back().name, "INPUT-FILE");
  EXPECT_EQ(table[8].values.size(), 20u);
  EXPECT_EQ(table[8].values[6], "SVGA-1024x768");
}

TEST(Arguments, MatchName) {
  struct row {
    std::string_view key, typed;
    int want;
  };
  const row rows[] = {
      {"PLOT-ORIENTATION", "PL-OR", 16},  // each word abbreviated
      {"PLOT-COLOUR", "p-c", 11},
      {"ARGINFO", "ARGI", 7},
      {"NOHEADER", "NOH", 8},
      {"HEADER", "header", -1},  // exact, case ignored
      {"HEADER", "HEADERS", 0},  // typed longer than the key
      {"HEADER", "", 0},
      {"EXIT", "EX", 0},  // never abbreviated
      {"EXIT", "exit", -1},
      {"PLOT-ORIENTATION", "-OR", 0},         // a "-" needs a matched character before it
      {"NAME", "N-A", 0},                     // the key has no further word
      {"A B-C", "A-C", 0},                    // keys with blanks do not skip words
      {"TX4107-09-13-15", "TX4107--13", 15},  // an empty word skips the key's word "09"
      {"TX4107-09-13-15", "TX4107-1", 0},
  };
  for (const row& r : rows) EXPECT_EQ(match_name(r.key, r.typed), r.want) << r.key << " / " << r.typed;
}

TEST(Arguments, FindName) {
  const std::vector<std::string_view> known = known_name_keys();
  ASSERT_EQ(known.size(), 34u + 15u);
  struct row {
    std::string_view typed;
    int want;
  };
  const row rows[] = {
      {"PLOT", -1},      // four PLOT-... names
      {"NOH", -1},       // NOHEADER and NOHELPFILE
      {"INT", 6},        // INTERFACE
      {"NAME", 3},       // exact
      {"MODE", 27},      // exact
      {"NOHEADER", 34},  // first "NO" form
      {"NOINP", 48},     // last "NO" form
      {"NO", -1},       {"ZZZ", -2}, {"", -2},
  };
  for (const row& r : rows) EXPECT_EQ(find_name(known, r.typed), r.want) << r.typed;

  const std::vector<std::string_view> ab_abc{"AB", "ABC"};
  EXPECT_EQ(find_name(ab_abc, "ab"), 0);  // exact wins over an abbreviation of ABC
  const std::vector<std::string_view> abc_abd{"ABC", "ABD"};
  EXPECT_EQ(find_name(abc_abd, "AB"), -1);
  const std::vector<std::string_view> twice{"AB", "ab"};
  EXPECT_EQ(find_name(twice, "Ab"), -1);  // two exact matches
  EXPECT_EQ(find_name(std::span<const std::string_view>{}, "AB"), -2);
}

TEST(Arguments, ParseNumbers) {
  struct real_row {
    std::string_view text;
    std::optional<double> want;
  };
  const real_row reals[] = {
      {"1D2", 100.0},
      {"2.5d-1", 0.25},
      {"1e3", 1000.0},
      {"+.5", 0.5},
      {"1.5   ", 1.5},  // trailing blanks only
      {"1.5x", std::nullopt},
      {" 1", std::nullopt},  // must start with a digit, point or sign
      {"", std::nullopt},
      {"-", std::nullopt},
      {"abc", std::nullopt},
      {"+inf", std::nullopt},
      {"1e400", std::nullopt},
      {"1.7976931348623157e308", std::nullopt},  // the largest double itself is refused
      {"-1.79e308", -1.79e308},
      {"1e-400", 0.0},
  };
  for (const real_row& r : reals) EXPECT_EQ(parse_real(r.text), r.want) << r.text;

  struct int_row {
    std::string_view text;
    std::optional<int> want;
  };
  const int_row ints[] = {
      {"7", 7},
      {"1e3", 1000},
      {"12.5", std::nullopt},
      {"2147483646", 2147483646},
      {"2147483647", std::nullopt},
      {"-2147483646", -2147483646},
      {"-2147483647", std::nullopt},
      {"x", std::nullopt},
  };
  for (const int_row& r : ints) EXPECT_EQ(parse_integer(r.text), r.want) << r.text;
}

// One option string, one argument checked.
struct option_case {
  std::string line;
  std::string name;  // argument to check ("" = none)
  bool stored;
  std::optional<std::string> text;
  int integer;
  int errors;
  std::string output;  // everything the parser printed
};

TEST(Arguments, Tokenizer) {
  const option_case cases[] = {
      {"/NOHEADER", "HEADER", true, "NONE", 0, 0, ""},
      {"/HEADER=sh", "HEADER", true, "SHORT", 1, 0, ""},
      {"/HEADER=long", "HEADER", true, "long", -1, 0, ""},
      {"/HEADER", "HEADER", false, {}, 0, 1, "Cmd.Line: /HEADER must have a value.\n"},
      {"/INT=LINE", "INTERFACE", true, "LINE", 0, 0, ""},
      {"/PLOT=A4", "PLOT", false, {}, 0, 1, "Cmd.Line: Ambiguous match: /PLOT has been ignored.\n"},
      {"/PLOT-COLOUR=O", "PLOT-COLOUR", false, {}, 0, 0, ""},  // ambiguous value: dropped silently
      {"/PL-OR=land", "PLOT-ORIENTATION", true, "LANDSCAPE", 1, 0, ""},
      {"/DISPLAY-DEVICE=svga-1", "DISPLAY-DEVICE", true, "SVGA-1024x768", 6, 0, ""},
      {"-L", "INTERFACE", true, "LINE", 0, 0, ""},
      {"  -line  ", "INTERFACE", true, "LINE", 0, 0, ""},
      {"-Lx /NAME=a", "NAME", true, "a", 0, 1, "Cmd.Line: -L must stand by itself.\n"},
      {"-L/NAME=a", "NAME", false, {}, 0, 1, "Cmd.Line: -L must stand by itself.\n"},  // the token runs to
                                                                                       // white space
      {"-LINEX", "INTERFACE", false, {}, 0, 1, "Cmd.Line: -LINE must stand by itself.\n"},
      {"/NAME='a b/c'", "NAME", true, "a b/c", 0, 0, ""},
      {"/NAME=\"x 'y\"", "NAME", true, "x 'y", 0, 0, ""},
      {"/NAME=''", "NAME", true, "", 0, 0, ""},
      {"/NAME='open to the end", "NAME", true, "open to the end", 0, 0, ""},
      {"/NAME = v w", "NAME", true, "v", 0, 0, ""},
      {"/NAME=a/HEADER=sh", "HEADER", true, "SHORT", 1, 0, ""},
      {"/NAME=a /NAME=b", "NAME", true, "b", 0, 0, ""},  // the later one wins
      {"/NAME", "NAME", true, {}, 0, 0, ""},
      {"/NAME=", "NAME", false, {}, 0, 1, ""},  // "=" with nothing after it ends the parsing
      {"/NAME=   ", "NAME", false, {}, 0, 1, ""},
      {"/HEADER=sh /NAME= ", "HEADER", true, "SHORT", 1, 1, ""},
      {"/", "", false, {}, 0, 1, "Cmd.Line: Missing command line argument after / \n"},
      // A "/" without a name, followed by blanks, must not stop the parser from moving on.
      {"/ /NAME=a", "NAME", true, "a", 0, 1, "Cmd.Line: Missing command line argument after / \n"},
      {"/ case.inp", "ARG1", true, "case.inp", 0, 1, "Cmd.Line: Missing command line argument after / \n"},
      {"case.inp / x", "ARG2", true, "x", 0, 1, "Cmd.Line: Missing command line argument after / \n"},
      {"case.inp / ", "ARG1", true, "case.inp", 0, 1, "Cmd.Line: Missing command line argument after / \n"},
      {"/WINDOW-SIZE=12.5",
       "WINDOW-SIZE",
       false,
       {},
       0,
       1,
       "Cmd.Line: /WINDOW-SIZE(=12.5) must have an integer value.\n"},
      {"/WINDOW-SIZE",
       "WINDOW-SIZE",
       false,
       {},
       0,
       1,
       "Cmd.Line: /WINDOW-SIZE must have an integer value.\n"},
      {"/WIN=1e3", "WINDOW-SIZE", true, "1e3", 1000, 0, ""},
      {"/EYEDIR-Y=x", "EYEDIR-Y", false, {}, 0, 1, "Cmd.Line: /EYEDIR-Y(=x) must have a numerical value.\n"},
      {"/FORCED-EXIT=whatever", "FORCED-EXIT", true, "ON", 1, 0, ""},
      {"/NOFORCED", "FORCED-EXIT", true, "OFF", 0, 0, ""},
      {"/NOARGFILE", "ARGFILE", true, {}, 0, 0, ""},
      {"/NOREAD=5", "READ-SUPERELEMENT", true, {}, 0, 0, ""},
      {"/PARENT-NETADDR=42", "PARENT-NETADDR", true, "42", 42, 0, ""},
      {"/foo=bar", "FOO", true, "bar", 0, 0, ""},  // unknown: free text under the typed name
      {"/ARGINFO=ALL /FOO=bar", "foo", true, "bar", 0, 0, "     /FOO = bar\n"},
      {"/ARGINFO=ALL /NOH", "", false, {}, 0, 1, "Cmd.Line: Ambiguous match: /NOH has been ignored.\n"},
      {"/ARGINFO=NONE /PLOT=A4", "", false, {}, 0, 1, ""},  // silenced
      {"/ARGINFO=bogus /PLOT=A4", "ARGINFO", true, "bogus", -1, 1, ""},
      {"   ", "", false, {}, 0, -1, ""},
  };
  for (const option_case& c : cases) {
    std::ostringstream out;
    argument_parser parser(out);
    EXPECT_EQ(parser.tokenize_arguments(c.line), c.errors) << c.line;
    EXPECT_EQ(out.str(), c.output) << c.line;
    if (c.name.empty()) continue;
    const stored_argument* a = parser.entry(c.name);
    ASSERT_EQ(a != nullptr, c.stored) << c.line;
    if (!a) continue;
    EXPECT_EQ(a->text, c.text) << c.line;
    EXPECT_EQ(a->integer, c.integer) << c.line;
  }
}

TEST(Arguments, RealValueAndPlainWords) {
  std::ostringstream out;
  argument_parser parser(out);
  EXPECT_EQ(parser.tokenize_arguments("/EYEDIR-X=1D2 one two/three four five"), 0);
  EXPECT_DOUBLE_EQ(parser.entry("EYEDIR-X")->real, 100.0);
  EXPECT_EQ(parser.entry("EYEDIR-X")->text, std::nullopt);
  EXPECT_EQ(parser.entry("ARG1")->text, "one");
  EXPECT_EQ(parser.entry("ARG2")->text, "two");  // a plain word ends at "/", which starts an option
  EXPECT_NE(parser.entry("THREE"), nullptr);
  EXPECT_EQ(parser.entry("ARG3")->text, "four");
  EXPECT_EQ(parser.entry("ARG4"), nullptr);  // the fourth word is dropped
  EXPECT_EQ(parser.tokenize_arguments("six"), 0);
  EXPECT_EQ(parser.entry("ARG1")->text, "one");  // the count runs for the whole process
}

TEST(Arguments, StartUpOptionString) {
  struct row {
    std::string command_line;
    std::string name;
    std::optional<std::string> arg1;
  };
  const row rows[] = {
      {"", "NERIX", std::nullopt},
      {"/ARGINFO=ALL case.nml", "NERIX", "case.nml"},
      {"case.nml", "NERIXcase.nml", std::nullopt},
  };
  for (const row& r : rows) {
    std::ostringstream out;
    argument_parser parser(out);
    const std::vector<std::string> vector{"NERIX", "/NOHEADER /NAME=NERIX" + r.command_line};
    EXPECT_EQ(parser.parse_arguments("NERIX", vector), 0);
    EXPECT_EQ(parser.entry("EXECUTABLE")->text, "NERIX");
    EXPECT_EQ(parser.entry("HEADER")->text, "NONE");
    EXPECT_EQ(parser.entry("NAME")->text, r.name);
    const stored_argument* arg1 = parser.entry("ARG1");
    EXPECT_EQ(arg1 ? arg1->text : std::nullopt, r.arg1);
  }
}

TEST(Arguments, ErrorCountMessage) {
  std::ostringstream out;
  argument_parser parser(out);
  const std::vector<std::string> vector{"NERIX", "/PLOT=1 /HEADER"};
  EXPECT_EQ(parser.parse_arguments("NERIX", vector), 2);
  EXPECT_EQ(out.str(),
            "Cmd.Line: Ambiguous match: /PLOT has been ignored.\n"
            "Cmd.Line: /HEADER must have a value.\n"
            "Cmd.Line: 2 errors in parsing of command line arguments.\n");
}

TEST(Arguments, Queries) {
  std::ostringstream out;
  argument_parser parser(out);
  EXPECT_EQ(parser.argument_present("NAME"), 0);  // empty store
  parser.tokenize_arguments("/NAME /PLOT-C=on /PLOT-F=postscript /PREFIX=abcdefghijkl");
  int status = -7;
  EXPECT_EQ(parser.get_argument("NAME", status), std::nullopt);
  EXPECT_EQ(status, 1);  // given without a value
  EXPECT_EQ(parser.get_argument("HELPFILE", status), std::nullopt);
  EXPECT_EQ(status, 1);  // not given
  EXPECT_EQ(parser.get_argument("PLOT", status), std::nullopt);
  EXPECT_EQ(status, 2);  // ambiguous among the stored names
  EXPECT_EQ(parser.get_argument("plot-f", status), "POSTSCRIPT");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(parser.argument_present("PRE"), 1);  // abbreviations count
  EXPECT_EQ(parser.argument_text("PREFIX", 10, status), "abcdefghij");
  EXPECT_EQ(status, -4);
  EXPECT_EQ(parser.argument_text("PREFIX", 12, status), "abcdefghijkl");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(parser.argument_text("MENUFILE", 10, status), "");
  EXPECT_EQ(status, 1);
}

TEST(Arguments, StoreIsFull) {
  std::ostringstream out;
  argument_parser parser(out);
  for (int i = 0; i < argument_parser::max_arguments; ++i)
    ASSERT_EQ(parser.store_argument("X" + std::to_string(i), argument_type::free_text, 0, 0.0, "v"), i);
  EXPECT_EQ(parser.store_argument("x7", argument_type::free_text, 0, 0.0, "w"), 7);  // existing name
  EXPECT_EQ(parser.entry("X7")->text, "w");
  EXPECT_EQ(parser.tokenize_arguments("/NEW=1"), 1);
  EXPECT_EQ(out.str(), "Cmd.Line: Too many command line arguments. Max 100 allowed.\n");
  EXPECT_EQ(parser.SetKnownArg(34, false, "x"), -1);
  EXPECT_EQ(parser.pending_message(), "SetKnownArg called with illegal index: 34");
  EXPECT_EQ(parser.SetKnownArg(3, true, "x"), -1);
  EXPECT_EQ(parser.pending_message(), "Negation (/NONAME) of /NAME is not allowed.");
}

class ArgumentFile : public ::testing::Test {
 protected:
  void write(const std::string& text) { std::ofstream(path_) << text; }
  testing::scratch_dir dir_;
  std::string path_ = dir_.file("nerix_argfile_test.txt");
};

TEST_F(ArgumentFile, SectionsAndPrecedence) {
  write(
      "ARGINFO=ALL\n"  // before the first header: skipped
      "[OTHER]\n"
      "PREFIX=other\n"
      "  [nerix]\n"
      "NAME=from-file\n"  // the command line keeps its value
      "\n"
      "  /HEADER=sh\n"
      "HEADER=NONE\n"  // the first occurrence in the file wins
      "WINDOW-SIZE=abc\n"
      "[Talvo]\r\n"
      "COMPANY-NAME='Acme Ltd'\r\n"
      "[TALVOX]\n"
      "MODE=skipped\n");
  std::ostringstream out;
  argument_parser parser(out);
  const std::vector<std::string> vector{"NERIX", "/ARGFILE='" + path_ + "' /NAME=cmd"};
  EXPECT_EQ(parser.parse_arguments("NERIX", vector), 0);
  EXPECT_EQ(parser.entry("NAME")->text, "cmd");
  EXPECT_EQ(parser.entry("HEADER")->text, "SHORT");
  EXPECT_EQ(parser.entry("COMPANY-NAME")->text, "Acme Ltd");
  EXPECT_EQ(parser.entry("ARGINFO"), nullptr);
  EXPECT_EQ(parser.entry("PREFIX"), nullptr);
  EXPECT_EQ(parser.entry("MODE"), nullptr);
  EXPECT_EQ(out.str(),
            "Cmd.Line: /WINDOW-SIZE(=abc) must have an integer value.\n"
            "Cmd.Line: Cannot interpret: WINDOW-SIZE=abc\n");
  EXPECT_EQ(parser.read_argument_file("NERIX"), 1);  // the file alone, read again
  // After the file the command line replaces again.
  parser.tokenize_arguments("/NAME=later");
  EXPECT_EQ(parser.entry("NAME")->text, "later");
}

// ARGINFO in the file sets the message level, unless the command line gave one.
TEST_F(ArgumentFile, InfoLevelFromTheFileUnlessOnTheCommandLine) {
  struct level_case {
    const char* file;
    const char* command;  // before /ARGFILE
    int level;
    const char* messages;
  };
  const level_case cases[] = {
      {"[talvo]\nARGINFO=ALL\nPREFIX=p\n", "", 2, "     /PREFIX = p\n"},
      {"[NERIX]\nARGINFO=ALL\nPREFIX=p\n", "/ARGINFO=ERROR ", 1, ""},
  };
  for (const level_case& c : cases) {
    SCOPED_TRACE(c.file);
    write(c.file);
    std::ostringstream out;
    argument_parser parser(out);
    const std::vector<std::string> vector{"NERIX", c.command + ("/ARGFILE='" + path_ + "'")};
    parser.parse_arguments("NERIX", vector);
    EXPECT_EQ(parser.message_level(), c.level);
    EXPECT_EQ(out.str(), c.messages);
  }
}

// A line holding a "/" and blanks under the program's section is one error, and the lines after
// it still apply.
TEST_F(ArgumentFile, SlashWithoutName) {
  write("[NERIX]\n/ \nPREFIX=p\n");
  std::ostringstream out;
  argument_parser parser(out);
  parser.tokenize_arguments("/ARGFILE='" + path_ + "'");
  EXPECT_EQ(parser.read_argument_file("NERIX"), 1);
  EXPECT_EQ(parser.entry("PREFIX")->text, "p");
  EXPECT_EQ(out.str(),
            "Cmd.Line: Missing command line argument after / \n"
            "Cmd.Line: Cannot interpret: / \n");
}

// An argument file that is a named pipe (`/ARGFILE=<(...)`) is read as its writer gives it. With a
// stop request pending and no writer the parser gives it up at once, applying nothing: the run
// then stops at its first safe point. Should it wait in spite of the request, a writer that comes
// after ten seconds ends the wait, and the test fails in place of hanging.
TEST_F(ArgumentFile, NamedPipe) {
  ASSERT_EQ(::mkfifo(path_.c_str(), 0644), 0);
  std::atomic<bool> read_done = false;
  const auto writer = [&](std::string text, int delay_ms) {
    return std::thread([this, &read_done, text, delay_ms] {
      const auto start = std::chrono::steady_clock::now();
      while (!read_done && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(delay_ms)) {
          const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (fd >= 0) {
            (void)!::write(fd, text.data(), text.size());
            ::close(fd);
            return;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  };
  {
    std::thread feed = writer("[NERIX]\nPREFIX=p\n", 200);
    std::ostringstream out;
    argument_parser parser(out);
    parser.tokenize_arguments("/ARGFILE='" + path_ + "'");
    EXPECT_EQ(parser.read_argument_file("NERIX"), 0);
    feed.join();
    ASSERT_NE(parser.entry("PREFIX"), nullptr);
    EXPECT_EQ(parser.entry("PREFIX")->text, "p");
  }
  std::thread rescue = writer("[NERIX]\nPREFIX=late\n", 10000);
  std::ostringstream out;
  argument_parser parser(out);
  parser.tokenize_arguments("/ARGFILE='" + path_ + "'");
  set_stop_signal(SIGTERM);
  EXPECT_EQ(parser.read_argument_file("NERIX"), -1);
  set_stop_signal(0);
  read_done = true;
  rescue.join();
  EXPECT_EQ(parser.entry("PREFIX"), nullptr);
}

TEST_F(ArgumentFile, MissingFileAndLongLines) {
  {
    std::ostringstream out;
    argument_parser parser(out);
    parser.tokenize_arguments("/ARGINFO=ALL /ARGFILE='" + path_ + ".none'");
    EXPECT_EQ(parser.read_argument_file("NERIX"), -1);
    EXPECT_EQ(out.str(), "     /ARGFILE = " + path_ + ".none\nArg. file :  " + path_ + ".none not found\n");
  }
  {
    std::ostringstream out;
    argument_parser parser(out);
    EXPECT_EQ(parser.read_argument_file("NERIX"), -1);  // no ARGFILE
  }
  // A line longer than 255 characters is read as several lines.
  write("[NERIX]\nPREFIX=" + std::string(248, 'a') + "NAME=tail\n");
  std::ostringstream out;
  argument_parser parser(out);
  parser.tokenize_arguments("/ARGFILE='" + path_ + "'");
  EXPECT_EQ(parser.read_argument_file("NERIX"), 0);
  EXPECT_EQ(parser.entry("PREFIX")->text, std::string(248, 'a'));
  EXPECT_EQ(parser.entry("NAME")->text, "tail");
}

// A file whose read fails, or an endless one, ends where it stands as one error of the parser:
// the options read so far are kept, and the parser returns promptly.
TEST_F(ArgumentFile, ReadThatFailsAndEndlessLine) {
  struct row {
    std::string file;
    std::string message;
  };
  const row rows[] = {
      {"/proc/self/mem",
       "Cmd.Line: Arg. file /proc/self/mem, line 1: the read failed (Input/output error); the "
       "rest of the file is not read.\n"},
      {"/dev/zero",
       "Cmd.Line: Arg. file /dev/zero, line 1: the line is longer than 16777216 characters; the rest "
       "of the file is not read.\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.file);
    std::ostringstream out;
    argument_parser parser(out);
    parser.tokenize_arguments("/PREFIX=cmd /ARGFILE='" + r.file + "'");
    EXPECT_EQ(parser.read_argument_file("NERIX"), 1);
    EXPECT_EQ(out.str(), r.message);
    EXPECT_EQ(parser.entry("PREFIX")->text, "cmd");
  }
}

}  // namespace
}  // namespace nerix
