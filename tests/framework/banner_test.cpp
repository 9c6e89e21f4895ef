#include "framework/banner.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/listing.hpp"
#include "framework/system_info.hpp"
#include "short_banner.hpp"

namespace nerix {
namespace {

program_identity nerix_identity() { return {"NERIX", "Talvo Ondrix", "2.0-06", "", "", "05-MAR-2024"}; }

banner_facts fixed_facts() {
  fake_system_info_source source;
  const system_facts sys = gather_system_facts(source, installation_idents(), {2024, 3, 5, 14, 7, 9});
  banner_facts facts;
  facts.user_name = sys.user_name;
  facts.processor = sys.processor;
  facts.operating_system = sys.operating_system;
  facts.installation = sys.installation;
  facts.host_id = sys.host_id;
  facts.upper_case = sys.upper_case;
  facts.access_date = "05-MAR-2024";
  facts.access_time = "14:07:09";
  return facts;
}

TEST(Banner, ShortStyleIsTheFixedPage) {
  EXPECT_EQ(compose_banner(nerix_identity(), "SHORT", fixed_facts()), testing::short_banner);
}

TEST(Banner, StyleChoice) {
  banner_facts facts = fixed_facts();
  EXPECT_TRUE(compose_banner(nerix_identity(), "NONE", facts).empty());
  // An unknown style (the comparison is exact) is "SHORT" interactively and "LONG" in batch mode.
  EXPECT_EQ(compose_banner(nerix_identity(), "short", facts), testing::short_banner);
  facts.batch_mode = true;
  EXPECT_EQ(compose_banner(nerix_identity(), "short", facts),
            compose_banner(nerix_identity(), "LONG", facts));
  EXPECT_EQ(compose_banner(nerix_identity(), "SHORT", facts), testing::short_banner);
}

/// 1-based column of the first character of `what` on the record, 0 when absent.
std::size_t column_of(const std::string& record, const std::string& what) {
  const auto pos = record.find(what);
  return pos == std::string::npos ? 0 : pos + 1;
}

TEST(Banner, WideLayoutPlacesBigNameBoxAndLabels) {
  program_identity id = nerix_identity();
  id.special_notes = std::string(60, 'n');
  const std::vector<std::string> page = compose_banner(id, "WIDE", fixed_facts());
  ASSERT_GE(page.size(), 55u);
  EXPECT_EQ(page[0], "1");  // double spacing: a new page
  // Name of width 43 from column 65 - 21 = 44; the double box from column 37 to 94.
  EXPECT_EQ(column_of(page[23], "*     *  *******"), 44u);
  EXPECT_EQ(page[19], std::string(36, ' ') + std::string(58, '*'));
  EXPECT_EQ(page[21].size(), 94u);
  EXPECT_EQ(page[32].substr(36), "**                    Talvo Ondrix                      **");
  // Labels from columns 16 and 80 on line 44.
  EXPECT_EQ(column_of(page[43], "Program id   : 2.0-06"), 16u);
  EXPECT_EQ(column_of(page[43], "Computer         : 8664"), 80u);
  EXPECT_EQ(column_of(page[50], "Special notes for this program version :"), 16u);
  EXPECT_EQ(page[51], std::string(18, ' ') + std::string(50, 'n'));
  EXPECT_EQ(page[52], std::string(18, ' ') + std::string(10, 'n'));
  EXPECT_EQ(page.size(), 58u);  // closing line 56, then two more
}

TEST(Banner, OptionalLinesAndUpperCase) {
  banner_facts facts = fixed_facts();
  facts.user_name = "";
  facts.upper_case = true;
  facts.local_addresses = {"Harbour Road 1", "Basin City"};
  program_identity id = nerix_identity();
  id.title = "Talvo Ondrix" + std::string(68, ' ') + "second part" + std::string(69, ' ') + "third part";
  const std::vector<std::string> page = compose_banner(id, "SHORT", facts);
  EXPECT_EQ(page[19], "                            *    TALVO ONDRIX     *");
  EXPECT_EQ(page[23], std::string(34, ' ') + "SECOND PART");  // centred on column 40
  // The labelled block moves down two lines; no "User id" line.
  EXPECT_EQ(column_of(page[27], "PROGRAM ID"), 3u);
  EXPECT_EQ(page[30], std::string(42, ' ') + "CPU ID           : 0020240305");
  EXPECT_EQ(page[33], "  THIRD PART");
  EXPECT_EQ(page[34], "     HARBOUR ROAD 1");
  EXPECT_EQ(page[35], "     BASIN CITY");
  EXPECT_EQ(page.size(), 38u);
}

TEST(Banner, PrintedOnTheListing) {
  listing_capture capture;
  write_banner_line(true, "suppressed");
  write_banner_line(false, "shown");
  EXPECT_EQ(capture.text(), "shown\n");
}

TEST(BigLetters, GlyphsGapsAndWidth) {
  const big_text nerix = big_letters("nerix", '*', 60);
  EXPECT_EQ(nerix.used_width, 43u);  // five glyphs of 7 and four gaps of 2
  const std::vector<std::string> want = {
      "*     *  *******  ******    *****   *     *", "**    *  *        *     *     *      *   * ",
      "* *   *  *        *     *     *       * *  ", "*  *  *  *****    ******      *        *   ",
      "*   * *  *        *   *       *       * *  ", "*    **  *        *    *      *      *   * ",
      "*     *  *******  *     *   *****   *     *",
  };
  ASSERT_EQ(nerix.rows.size(), 7u);
  for (std::size_t r = 0; r < 7; ++r) {
    EXPECT_EQ(nerix.rows[r].size(), 60u);
    EXPECT_EQ(nerix.rows[r].substr(0, 43), want[r]) << "row " << r;
  }

  struct width_case {
    std::string text;
    std::size_t width;
    std::size_t used;
  };
  const width_case cases[] = {
      {"K1.", 60, 6 + 2 + 5 + 2 + 5},
      {"A B", 60, 7 + 2 + 7 + 2 + 7},  // a blank inside the text is a glyph
      {"A?B", 60, 7 + 2 + 7},          // an unknown character leaves no gap
      {"AB  ", 60, 16},                // trailing blanks are not drawn
      {"ABC", 20, 18},                 // "C" does not fit: drawing stops after the gap
      {"", 20, 0},
  };
  for (const width_case& c : cases) EXPECT_EQ(big_letters(c.text, '#', c.width).used_width, c.used) << c.text;
}

}  // namespace
}  // namespace nerix
