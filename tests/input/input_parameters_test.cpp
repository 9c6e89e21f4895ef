// The input record's defaults, checked against the key table of the input file format, the
// record's life cycle, and the user's input reference docs/input.md against the key table.
#include "input/input_parameters.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "input/namelist.hpp"

namespace nerix {
namespace {

// Every key with its default, in the order of the record, as the echo writes it. Written by
// hand from the key table; a wrong default, type, array length or order shows here.
const std::string default_echo = R"(&HOSM
 NML%SOLVER = 'HOSM'
 NML%ODESOLVER = 'ode113'
 NML%RELT = 0.001
 NML%ABST = 1E-14
 NML%DT = 0.0
 NML%FX = -1
 NML%FY = -1
 NML%INIT_SECONDORDER = F
 NML%N_STEP_H2 = 20
 NML%TA = 0.0
 NML%NA = 4.0
 NML%G = 9.81
 NML%H = -1.0
 NML%LSCALE = 1.0
 NML%NDIM = 1
 NML%NX = 1024
 NML%NY = 1
 NML%M = 3
 NML%SF_NOUT = 0
 NML%TS_NOUT = 0
 NML%KXMAX = -8.0
 NML%KYMAX = -8.0
 NML%TMAX = 1200.0
 NML%XDOM = -1.0
 NML%YDOM = -1.0
 NML%TIME_SERIES_NX = 1
 NML%TIME_SERIES_NY = 1
 NML%TIME_SERIES_LOCATIONS_X = 256*-666.051181
 NML%TIME_SERIES_LOCATIONS_Y = 256*-666.051181
 NML%TIME_SERIES_LOCATIONS_EXACT = T
 NML%TIME_SERIES_SHIP_SPEED = 2*0.0
 NML%OUTFILE = 'output'
 NML%OUTPUT = 8*''
 NML%OUTPUT_TIMESERIES = 4*''
 NML%OUTPUT_GRID = 2*''
 NML%SWD_AMP = 1
 NML%INIT_FMT = 10
 NML%BREAKING = 0
 NML%ENERGY_PUMPING = F
 NML%FC = 0.9
 NML%BETA_1 = 8.0
 NML%BETA_2 = 30.0
 NML%UCRATIO = 0.85
 NML%BR_THRESH_BR4 = 0.2
 NML%ALPHA_BR5 = 0.025
 NML%ITYPE = 1
 NML%RAND_AMP = T
 NML%RAND_SEED = 1
 NML%N_RAND_SEEDS = 1
 NML%GAMMAJ = 3.3
 NML%KPJ = -1.0
 NML%HS = 5.5
 NML%NJ = 4
 NML%TZ = -1.0
 NML%TP = -1.0
 NML%TMA = F
 NML%JONSWAP_FMT = 1
 NML%INITFILE = 'init.dat'
 NML%WAVE_HEIGHT = 0.2
 NML%WAVE_LENGTH = 6.283185307179586
 NML%WAVE_DIR = 0.0
 NML%ORDER = 0
 NML%SIMPLIFIED = F
 NML%GAMMA1 = 3.3
 NML%GAMMA2 = 3.3
 NML%KP1 = -1.0
 NML%KP2 = -1.0
 NML%THP1 = -22.5
 NML%THP2 = 22.5
 NML%HS1 = 2.0
 NML%HS2 = 2.0
 NML%N1 = 4
 NML%N2 = 4
 NML%TZ1 = -1.0
 NML%TZ2 = -1.0
 NML%TP1 = -1.0
 NML%TP2 = -1.0
 NML%INFLUXING = 0
 NML%INFLUX_FILE = 'influx.dat'
 NML%INFLUX_POS = -1.0
 NML%DAMPING_LENGTH = -1.0
 NML%NLADJUST_LENGTH = -1.0
 NML%VARDEPTH = 0
 NML%BATHYMETRY_FILE = 'bathymetry.dat'
 NML%MB = 1
 NML%ALPHA_DEPTH = 0.5
 NML%SCREENING = 0
 NML%SCREENING_ETAC = 0.0
 NML%SCREENING_TLAG = 0.0
 NML%SCREENING_LOCATIONS = ''
 NML%DUMP_NAMELIST = F
/
)";

TEST(InputRecord, FreshRecordHoldsTheTableDefaults) {
  EXPECT_EQ(write_namelist(namelist_record{}), default_echo);
  const input_parameters in;
  EXPECT_EQ(write_namelist(in.NML), default_echo);
  EXPECT_FALSE(in.nml_text.has_value());
  EXPECT_EQ(in.run_timestamp, std::string(19, ' '));
}

TEST(InputRecord, KeyTableHas91KeysInRecordOrder) {
  const auto keys = hosm_keys();
  ASSERT_EQ(keys.size(), 91u);
  EXPECT_EQ(keys.front().name, "SOLVER");
  EXPECT_EQ(keys[27].name, "TIME_SERIES_LOCATIONS_X");
  EXPECT_EQ(keys[27].count, 256);
  EXPECT_EQ(keys[32].name, "OUTPUT");
  EXPECT_EQ(keys[32].length, 8);
  EXPECT_EQ(keys[32].count, 8);
  EXPECT_EQ(keys.back().name, "DUMP_NAMELIST");
  // The table's addresses are those of the record's members.
  namelist_record r;
  EXPECT_EQ(find_key("nx")->address(r), static_cast<void*>(&r.NX));
  EXPECT_EQ(find_key("Outfile")->address(r), static_cast<void*>(&r.OUTFILE));
  EXPECT_EQ(find_key("TIME_SERIES_LOCATIONS_Y")->address(r),
            static_cast<void*>(r.TIME_SERIES_LOCATIONS_Y.data()));
  EXPECT_EQ(find_key("NOSUCHKEY"), nullptr);
}

TEST(InputRecord, OnlyTwoLogicalsDefaultToTrue) {
  namelist_record r;
  for (const key_info& k : hosm_keys()) {
    if (k.kind != key_kind::logical) continue;
    const bool expected = k.name == "TIME_SERIES_LOCATIONS_EXACT" || k.name == "RAND_AMP";
    EXPECT_EQ(*static_cast<bool*>(k.address(r)), expected) << k.name;
  }
}

TEST(InputRecord, ReleaseLeavesTheTextAbsentAndMayBeRepeated) {
  input_parameters in;
  in.release();  // never filled: nothing happens
  EXPECT_FALSE(in.nml_text.has_value());
  in.nml_text = "&HOSM\n/\n";
  in.NML.NX = 64;
  in.release();
  EXPECT_FALSE(in.nml_text.has_value());
  in.release();
  EXPECT_FALSE(in.nml_text.has_value());
  EXPECT_EQ(in.NML.NX, 64);  // the keys stay
}

// The keys that docs/input.md documents: every level-3 heading "### NAME" names one key, and no
// other heading has that level. Returned in the order of the document.
std::vector<std::string> documented_keys(std::istream& doc) {
  std::vector<std::string> keys;
  std::string line;
  while (std::getline(doc, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("### ", 0) != 0) continue;
    std::string name = line.substr(4);
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    keys.push_back(name);
  }
  return keys;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += " " + n;
  return out;
}

// The reference and the key table cannot drift apart: each key of the table has its heading, in
// the order of the table, exactly once, and no heading names anything else.
TEST(InputRecord, InputReferenceDocumentsEveryKeyInTableOrder) {
  const std::string path = std::string(NERIX_SOURCE_DIR) + "/docs/input.md";
  std::ifstream doc(path);
  ASSERT_TRUE(doc.is_open()) << "cannot read " << path;
  const std::vector<std::string> documented = documented_keys(doc);

  std::vector<std::string> table;
  for (const key_info& k : hosm_keys()) table.emplace_back(k.name);

  std::vector<std::string> missing, extra;
  for (const std::string& k : table)
    if (std::find(documented.begin(), documented.end(), k) == documented.end()) missing.push_back(k);
  for (const std::string& k : documented)
    if (std::find(table.begin(), table.end(), k) == table.end()) extra.push_back(k);
  EXPECT_TRUE(missing.empty()) << path << " has no heading \"### KEY\" for:" << joined(missing);
  EXPECT_TRUE(extra.empty()) << path << " documents, as \"### NAME\", names that are not keys:"
                             << joined(extra);
  EXPECT_EQ(documented, table) << path << " must document each key once, in the order of the key table.";
}

}  // namespace
}  // namespace nerix
