/*
 * Exercises the helpers that read installation ident lines and system facts. ident_lookup answers
 * the GET, GET-TAIL and IDENTS operations over a list of lines. os_version_text and
 * processor_type_number build the banner texts. gather_system_facts combines a source's answers,
 * the ident lines and a date. system_info keeps its first answer from the installed source.
 */
#include "framework/system_info.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nerix {
namespace {

TEST(IdentLookup, WithoutIdentLinesEverythingIsAComma) {
  // Nothing matches, so found stays 0 and each of the 5 requested slots is filled with a single
  // comma.
  const ident_result r = ident_lookup("GET", "LOCAL-ADDRESSES", 5, 50, installation_idents());
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.results, std::vector<std::string>(5, ","));
}

TEST(IdentLookup, GetFollowsContinuationLines) {
  const std::vector<std::string> lines = {
      "INSTALLATIONS not this one",  // the key must be followed by a blank
      "INSTALLATION Ocean Basin",   "  Laboratory", "LETTER-CASE UPPER", "INSTALLATION second",
  };
  // The blank-led "  Laboratory" continues the matching line, and "LETTER-CASE UPPER" ends it, so
  // the later "INSTALLATION second" is never read: 3 words are found and the rest of the 40 slots
  // hold ",".
  const ident_result all = ident_lookup("GET", "INSTALLATION", 40, 50, lines);
  EXPECT_EQ(all.found, 3);
  EXPECT_EQ(all.results[0], "Ocean");
  EXPECT_EQ(all.results[1], "Basin");
  EXPECT_EQ(all.results[2], "Laboratory");
  EXPECT_EQ(all.results[3], ",");

  const ident_result one = ident_lookup("GET", "INSTALLATION", 1, 50, lines);
  EXPECT_EQ(one.found, 1);
  EXPECT_EQ(one.results, std::vector<std::string>{"Ocean"});

  // With at most 2 results of width 3, each word is cut: "Ocean" becomes "Oce" and "Basin" becomes
  // "Bas".
  const ident_result cut = ident_lookup("GET", "INSTALLATION", 2, 3, lines);
  EXPECT_EQ(cut.results, (std::vector<std::string>{"Oce", "Bas"}));
}

TEST(IdentLookup, TailAndIdents) {
  const std::vector<std::string> lines = {"HOST:alpha beta", "HOST2 x", "PLAIN: spaced value", "HOSTNAME"};
  const ident_result tail = ident_lookup("GET-TAIL", "HOST", 1, 20, lines);
  EXPECT_EQ(tail.found, 1);
  EXPECT_EQ(tail.results[0], "alpha");
  EXPECT_EQ(ident_lookup("GET-TAIL", "PLAIN", 1, 20, lines).results[0], " spaced value");

  // IDENTS lists the first word of each line that starts with the key, so "HOST:alpha" and "HOST2"
  // come back, and "HOSTNAME" is not reached once 2 are held.
  const ident_result idents = ident_lookup("IDENTS", "HOST", 2, 20, lines);
  EXPECT_EQ(idents.found, 2);  // stops at the maximum
  EXPECT_EQ(idents.results, (std::vector<std::string>{"HOST:alpha", "HOST2"}));
}

TEST(SystemInfo, OperatingSystemAndProcessorTexts) {
  EXPECT_EQ(os_version_text("Linux", "6.1.0-18-amd64"), "Linux 6.1 [0]");
  EXPECT_EQ(os_version_text("Linux", "5.15.146.1-microsoft-standard-WSL2"), "Linux 5.15 [146]");
  EXPECT_EQ(os_version_text("Darwin", "23.4.0"), "Darwin 23.4 [0]");
  EXPECT_EQ(os_version_text("Linux", "7"), "Linux 7.0 [0]");
  EXPECT_EQ(os_version_text("", ""), " 0.0 [0]");
  EXPECT_EQ(processor_type_number("x86_64"), 8664);
  EXPECT_EQ(processor_type_number("i686"), 586);
  EXPECT_EQ(processor_type_number("riscv64"), 0);
}

TEST(SystemInfo, FactsFromASource) {
  fake_system_info_source source;
  source.user = "a_user_name_longer_than_twenty";
  const system_facts facts = gather_system_facts(source, installation_idents(), {2024, 3, 5, 1, 2, 3});
  // Cut to 20 characters.
  EXPECT_EQ(facts.user_name, "a_user_name_longer_t");
  EXPECT_EQ(facts.computer_name, "wavehost");
  EXPECT_EQ(facts.processor, "8664");
  EXPECT_EQ(facts.operating_system, "Linux 6.1 [0]");
  EXPECT_EQ(facts.installation, ", wavehost");
  EXPECT_EQ(facts.host_id, 20240305);  // the date: no hardware address is read
  EXPECT_FALSE(facts.upper_case);
}

TEST(SystemInfo, MissingFactsAndInstallationLines) {
  fake_system_info_source source;
  source.user.reset();
  source.computer = std::string(49, 'h');
  const std::vector<std::string> idents = {"INSTALLATION Basin", "LETTER-CASE UPPER"};
  const system_facts facts = gather_system_facts(source, idents, {2024, 3, 5, 1, 2, 3});
  EXPECT_EQ(facts.user_name, "");
  // ", " plus 49 characters makes 51, more than 50, so the computer name is left off, unlike ",
  // wavehost" above.
  EXPECT_EQ(facts.installation, "Basin");  // the computer name does not fit into 50 characters
  EXPECT_TRUE(facts.upper_case);
}

TEST(SystemInfo, CachedFromTheInstalledSource) {
  fake_platform clock;
  scoped_platform use_clock(clock);
  fake_system_info_source source;
  scoped_system_info_source use(source);
  // The scoped objects install the clock and source only until the end of the test.
  EXPECT_EQ(system_info().user_name, "tester");
  source.user = "changed";
  EXPECT_EQ(system_info().user_name, "tester");  // queried once, then kept
}

}  // namespace
}  // namespace nerix
