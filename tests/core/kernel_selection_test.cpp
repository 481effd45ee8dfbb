// Which kernel each class of table goes to, and the refusals: a forced kernel
// that cannot run the table, and an unknown name.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/cpu_features.h"
#include "core/kernel.h"
#include "core/rule_class.h"
#include "core/window_layout.h"
#include "core/world.h"

namespace tablife {
namespace {

std::vector<uint8_t> LifeLikeTable(LifeLikeRule rule) {
  std::vector<uint8_t> t(RuleTableSize);
  FillLifeLikeTable(rule, t.data());
  return t;
}

constexpr LifeLikeRule Conway{1u << 3, (1u << 2) | (1u << 3)};

std::string AutoName(const std::vector<uint8_t>& table) {
  std::string error;
  auto kernel = MakeKernel("auto", table.data(), &error);
  return kernel ? kernel->Name() : "error: " + error;
}

// The variant of `family` that this processor runs best.
std::string Best(const std::string& family) {
  for (const std::string& n : SupportedKernelVariants())
    if (n.rfind(family, 0) == 0) return n;
  return "";
}

TEST(KernelSelection, FindsTheLifeLikeRuleOfATableAndOnlyThere) {
  EXPECT_EQ(FindLifeLikeRule(LifeLikeTable(Conway).data()), Conway);
  const LifeLikeRule edges{(1u << 8) | (1u << 1), 1u << 0};  // counts 0 and 8: B18/S0
  EXPECT_EQ(FindLifeLikeRule(LifeLikeTable(edges).data()), edges);
  EXPECT_EQ(LifeLikeRuleName(edges), "B18/S0");

  struct Case {
    const char* what;
    std::vector<uint8_t> table;
  };
  std::vector<Case> notLifeLike;
  auto conway = LifeLikeTable(Conway);
  // A different next state in one column of one window.
  for (unsigned bit : {1u, 2u, 4u}) {
    auto t = conway;
    t[0x4321] = static_cast<uint8_t>(t[0x4321] ^ bit);
    notLifeLike.push_back({"one column changed", t});
  }
  // The same next states, with a bit above bit 2 (it spills into a neighbour).
  auto spill = conway;
  spill[0x0777] = static_cast<uint8_t>(spill[0x0777] | 8u);
  notLifeLike.push_back({"entry above 7", spill});
  // B0: every entry has its three bits, entry 0 included.
  notLifeLike.push_back({"B0", LifeLikeTable({1u | (1u << 3), 1u << 2})});
  // Different rules in different columns: B3/S23 in column 1, B36/S23 elsewhere.
  auto mixed = LifeLikeTable({(1u << 3) | (1u << 6), Conway.survive});
  for (unsigned i = 0; i < unsigned(RuleTableSize); ++i)
    mixed[i] = static_cast<uint8_t>((mixed[i] & 3u) | (conway[i] & 4u));
  notLifeLike.push_back({"rule differs by column", mixed});
  for (const Case& c : notLifeLike) EXPECT_FALSE(FindLifeLikeRule(c.table.data())) << c.what;
}

TEST(KernelSelection, AutoRoutesEachClassOfTable) {
  auto randomTable = [](uint64_t seed, unsigned below, uint8_t entry0) {
    std::vector<uint8_t> t(RuleTableSize);
    for (uint8_t& e : t) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      e = static_cast<uint8_t>((seed >> 33) % below);
    }
    t[0] = entry0;
    return t;
  };
  auto almostConway = LifeLikeTable(Conway);
  almostConway[77] ^= 1;
  auto spill = LifeLikeTable(Conway);
  spill[0x0777] = static_cast<uint8_t>(spill[0x0777] | 8u);
  // Each middle cell born with 4 or 5 and surviving with 3 to 6 of the other
  // 14 cells of its 3 x 5 window.
  std::vector<uint8_t> wideWindow(RuleTableSize);
  for (unsigned i = 0; i < unsigned(RuleTableSize); ++i)
    for (int c = 1; c <= 3; ++c) {
      const unsigned self = WindowCell(i, 1, c), others = unsigned(__builtin_popcount(i)) - self;
      if (self ? others >= 3 && others <= 6 : others == 4 || others == 5)
        wideWindow[i] = static_cast<uint8_t>(wideWindow[i] | (1u << EntryBit(c)));
    }
  // Tables with a small circuit go to the compiled one where it runs as
  // machine code, to the lookups elsewhere; random tables (BDDs of thousands
  // of nodes) to the lookups.
  const std::string compiled = CpuHas(CpuNeed::Avx512) ? "circuit-avx512" : Best("table");
  const std::string small = CpuHas(CpuNeed::Avx512) ? "circuit-avx512"
                            : CpuHas(CpuNeed::Avx2) ? "circuit-avx2"
                                                    : Best("table");
  struct Case {
    const char* what;
    std::vector<uint8_t> table;
    std::string kernel;
  };
  const std::vector<Case> cases = {
      {"B3/S23", LifeLikeTable(Conway), Best("bitsliced")},
      {"B36/S125", LifeLikeTable({(1u << 3) | (1u << 6), (1u << 1) | (1u << 2) | (1u << 5)}), Best("bitsliced")},
      {"B3/S23 with one entry changed", almostConway, small},
      {"3 x 5 B45/S3456", wideWindow, compiled},
      {"B3/S23 with an entry above 7", spill, Best("table")},
      {"entries 0..7, entry 0 = 0", randomTable(1, 8, 0), Best("table")},
      {"entries 0..127, entry 0 = 0", randomTable(2, 128, 0), Best("table")},
      {"all zero", std::vector<uint8_t>(RuleTableSize, 0), Best("bitsliced")},  // B/S: nothing lives
      {"entries 0..7, entry 0 = 5", randomTable(3, 8, 5), "chain"},
      {"entries 0..127, entry 0 = 16", randomTable(4, 128, 16), "chain"},
      {"B0 (B03/S23)", LifeLikeTable({1u | (1u << 3), Conway.survive}), "chain"},
  };
  for (const Case& c : cases) EXPECT_EQ(AutoName(c.table), c.kernel) << c.what;
}

// Life-like tables go to the widest vectors this processor has; a variant it
// lacks is refused for that reason, by name and through its family.
TEST(KernelSelection, BitslicedTakesTheWidestVectorsTheProcessorHas) {
  const auto table = LifeLikeTable(Conway);
  const std::string widest = CpuHas(CpuNeed::Avx512) ? "bitsliced-avx512"
                             : CpuHas(CpuNeed::Avx2) ? "bitsliced-avx2"
                                                     : "bitsliced-portable";
  EXPECT_EQ(AutoName(table), widest);
  EXPECT_STREQ(MakeKernel("bitsliced", table.data(), nullptr)->Name(), widest.c_str());
  for (const KernelEntry& entry : KernelRegistry()) {
    if (CpuHas(entry.needs)) continue;
    std::string error;
    EXPECT_EQ(MakeKernel(entry.name, table.data(), &error), nullptr) << entry.name;
    EXPECT_NE(error.find("which this processor lacks"), std::string::npos) << entry.name << ": " << error;
  }
}

TEST(KernelSelection, ForcedKernelThatCannotRunTheTableFails) {
  std::vector<uint8_t> entryZeroSet(RuleTableSize, 0);
  entryZeroSet[0] = 2;
  std::vector<uint8_t> notLifeLike(RuleTableSize, 0);
  notLifeLike[5] = 100;
  struct Case {
    const char* kernel;
    const std::vector<uint8_t>* table;
  };
  // Random entries 0..7: BDDs of thousands of nodes, past the circuits' limit.
  std::vector<uint8_t> random(RuleTableSize);
  uint64_t seed = 5;
  for (uint8_t& e : random) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    e = static_cast<uint8_t>((seed >> 33) % 8);
  }
  random[0] = 0;
  for (const Case& c : {Case{"table", &entryZeroSet}, Case{"bitsliced", &entryZeroSet},
                        Case{"bitsliced", &notLifeLike}, Case{"bitsliced-portable", &notLifeLike},
                        Case{"circuit", &entryZeroSet}, Case{"circuit", &notLifeLike}, Case{"circuit", &random},
                        Case{"circuit-portable", &random}}) {
    std::string error;
    EXPECT_EQ(MakeKernel(c.kernel, c.table->data(), &error), nullptr) << c.kernel;
    EXPECT_NE(error.find("cannot run this rule table"), std::string::npos) << c.kernel << ": " << error;
    EXPECT_FALSE(KernelAccepts(c.kernel, c.table->data()));
  }
  // The reference runs anything.
  EXPECT_NE(MakeKernel("reference", entryZeroSet.data(), nullptr), nullptr);
}

TEST(KernelSelection, UnknownKernelFails) {
  const auto table = LifeLikeTable(Conway);
  for (const char* name : {"", "fast", "Table", "bitsliced-neon"}) {
    std::string error;
    EXPECT_EQ(MakeKernel(name, table.data(), &error), nullptr) << name;
    EXPECT_NE(error.find("unknown kernel"), std::string::npos) << error;
  }
}

TEST(KernelSelection, ForcedKernelsRunUnderTheirOwnNames) {
  const auto table = LifeLikeTable(Conway);
  EXPECT_STREQ(MakeKernel("reference", table.data(), nullptr)->Name(), "reference");
  EXPECT_STREQ(MakeKernel("table", table.data(), nullptr)->Name(), Best("table").c_str());
  EXPECT_STREQ(MakeKernel("bitsliced", table.data(), nullptr)->Name(), Best("bitsliced").c_str());
  EXPECT_STREQ(MakeKernel("bitsliced-portable", table.data(), nullptr)->Name(), "bitsliced-portable");
  for (const std::string& name : SupportedKernelVariants())
    EXPECT_STREQ(MakeKernel(name, table.data(), nullptr)->Name(), name.c_str());
}

}  // namespace
}  // namespace tablife
