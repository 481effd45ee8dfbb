// Every kernel this build can run against the reference step: a table and a
// world made from the input, some generations with the world in the kernel's
// keeping, published at generations the input picks (and after the last), and
// at each of those the 38,402 grid bytes and the 38,400 plane bytes equal to
// what the reference leaves.
// Tables: random entries 0..7 or 0..127 (entry 0 zero or not), mostly-empty
// ones, Life-like rules built here cell by cell, Life-like rules with one
// entry spoilt (which no Life-only kernel may accept), and tables with small
// circuits: rule maps, a rule per column, rules on the 3 x 5 window.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/kernel.h"
#include "core/reference_step.h"
#include "core/splitmix.h"
#include "core/window_layout.h"
#include "core/world.h"
#include "fuzz_support.h"

namespace {

using namespace tablife;

// Entry k applies birth/survive counts to the middle cells of window columns
// 1, 2 and 3 (bits 2, 1, 0); the window's rows are bits 0-4, 5-9 and 10-14,
// the leftmost column the highest bit of each.
void LifeLikeTable(uint16_t birth, uint16_t survive, std::vector<uint8_t>& table) {
  for (int k = 0; k < RuleTableSize; ++k) {
    auto cell = [k](int row, int column) { return int(WindowCell(unsigned(k), row, column)); };
    uint8_t entry = 0;
    for (int column = 1; column <= 3; ++column) {
      int around = 0;
      for (int r = 0; r < 3; ++r)
        for (int c = column - 1; c <= column + 1; ++c) around += cell(r, c);
      const int self = cell(1, column);
      around -= self;
      const bool live = self ? (survive >> around) & 1 : (birth >> around) & 1;
      entry = static_cast<uint8_t>(entry << 1 | live);
    }
    table[k] = entry;
  }
}

void MakeTable(FuzzedDataProvider& in, SplitMix& rng, std::vector<uint8_t>& table) {
  const int kind = in.ConsumeIntegralInRange(0, 7);
  switch (kind) {
    case 0:  // entries 0..7
      for (uint8_t& e : table) e = static_cast<uint8_t>(rng.Next() & 7);
      break;
    case 1:  // entries 0..127
      for (uint8_t& e : table) e = static_cast<uint8_t>(rng.Next() & 127);
      break;
    case 2: {  // mostly zero, a few entries set
      std::fill(table.begin(), table.end(), 0);
      const int n = in.ConsumeIntegralInRange(1, 64);
      for (int i = 0; i < n; ++i) table[rng.Next() & 0x7FFF] = static_cast<uint8_t>(rng.Next() & 127);
      break;
    }
    case 5: {  // a rule map: a next state for each 3 x 3 neighbourhood, in all three columns
      std::vector<bool> next(512);
      for (unsigned k = 1; k < 512; ++k) next[k] = rng.Next() & 1;
      for (unsigned i = 0; i < unsigned(RuleTableSize); ++i) {
        unsigned e = 0;
        for (int c = FirstEntryColumn; c <= LastEntryColumn; ++c)
          if (next[NeighbourhoodAt(i, c)]) e |= 1u << EntryBit(c);
        table[i] = static_cast<uint8_t>(e);
      }
      break;
    }
    case 6: {  // a Life-like rule per column
      std::vector<uint8_t> column(RuleTableSize);
      std::fill(table.begin(), table.end(), 0);
      for (unsigned bit : {4u, 2u, 1u}) {
        LifeLikeTable(static_cast<uint16_t>(in.ConsumeIntegral<uint16_t>() & 0x1FE),
                      static_cast<uint16_t>(in.ConsumeIntegral<uint16_t>() & 0x1FF), column);
        for (int k = 0; k < RuleTableSize; ++k) table[k] = static_cast<uint8_t>(table[k] | (column[k] & bit));
      }
      break;
    }
    case 7: {  // birth and survival on the counts of the other 14 cells of the 3 x 5 window
      const uint32_t birth = in.ConsumeIntegral<uint16_t>() & 0x7FFE, survive = in.ConsumeIntegral<uint16_t>() & 0x7FFF;
      for (unsigned i = 0; i < unsigned(RuleTableSize); ++i) {
        unsigned e = 0;
        for (int c = FirstEntryColumn; c <= LastEntryColumn; ++c) {
          const unsigned self = WindowCell(i, 1, c), others = unsigned(__builtin_popcount(i)) - self;
          if (((self ? survive : birth) >> others) & 1u) e |= 1u << EntryBit(c);
        }
        table[i] = static_cast<uint8_t>(e);
      }
      break;
    }
    default: {  // Life-like, B0 aside; case 4 spoils one entry
      const bool spoil = kind == 4;
      const uint16_t birth = static_cast<uint16_t>(in.ConsumeIntegral<uint16_t>() & 0x1FE);
      const uint16_t survive = static_cast<uint16_t>(in.ConsumeIntegral<uint16_t>() & 0x1FF);
      LifeLikeTable(birth, survive, table);
      if (spoil) {
        const size_t k = rng.Next() & 0x7FFF;
        table[k] = static_cast<uint8_t>(table[k] ^ (1u << (rng.Next() % 7)));
      }
      break;
    }
  }
  // Entry 0 zero or not, whatever the kind.
  if (in.ConsumeBool()) table[0] = in.ConsumeIntegralInRange<uint8_t>(0, 127);
}

void MakeWorld(FuzzedDataProvider& in, SplitMix& rng, uint8_t* storage, size_t size) {
  const unsigned density = in.ConsumeIntegral<uint8_t>();  // of 256
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = 0;
    for (int bit = 0; bit < 8; ++bit)
      if ((rng.Next() & 255) < density) b = static_cast<uint8_t>(b | 1u << bit);
    storage[i] = b;
  }
  // Then the fuzzer's own bytes somewhere in the world.
  const std::vector<uint8_t> raw = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 4096));
  if (!raw.empty()) {
    const size_t at = GridStorage::Lead + rng.Next() % PlaneBytes;
    for (size_t i = 0; i < raw.size() && at + i < size; ++i) storage[at + i] = raw[i];
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  SplitMix rng(in.ConsumeIntegral<uint64_t>());
  std::vector<uint8_t> table(RuleTableSize);
  MakeTable(in, rng, table);
  const int generations = in.ConsumeIntegralInRange(1, 24);
  const uint32_t publishAt = in.ConsumeIntegral<uint32_t>();  // bit g - 1: publish after generation g

  // The starting state as the loader leaves it: plane rows equal to grid rows;
  // the halo bytes and the padding around the grid hold junk that no kernel
  // may take into account.
  GridStorage start;
  MakeWorld(in, rng, start.bytes, sizeof start.bytes);

  GridStorage want = start;
  std::vector<uint8_t> wantPlane(start.Row0(), start.Row0() + PlaneBytes);
  std::vector<std::vector<uint8_t>> wantGrids, wantPlanes;
  uint16_t carry = 0;
  for (int g = 0; g < generations; ++g) {
    ReferenceStep(table.data(), want.Row0(), wantPlane.data(), carry);
    FUZZ_CHECK(carry == 0, "the reference left a carry of %d", carry);
    wantGrids.emplace_back(want.Row0() - 1, want.Row0() + PlaneBytes + 1);
    wantPlanes.push_back(wantPlane);
  }

  for (const std::string& name : SupportedKernelVariants()) {
    std::string why;
    std::unique_ptr<Kernel> kernel = MakeKernel(name, table.data(), &why);
    if (!kernel) continue;
    GridStorage grid = start;
    std::vector<uint8_t> plane(start.Row0(), start.Row0() + PlaneBytes);  // exactly sized
    kernel->Take(grid.Row0(), plane.data());
    std::vector<uint8_t> copy(PlaneBytes);
    for (int g = 0; g < generations; ++g) {
      kernel->Advance();
      // Between publishes, what a look without publishing sees: the plane a
      // publish would leave, and the newest world rows.
      kernel->CopyNewestPlane(copy.data());
      for (int i = 0; i < PlaneBytes; ++i)
        FUZZ_CHECK(copy[i] == wantPlanes[g][i], "kernel %s, generation %d: copied plane byte %d is %02X, the reference %02X",
                   name.c_str(), g + 1, i, copy[i], wantPlanes[g][i]);
      FUZZ_CHECK(std::memcmp(kernel->NewestWorld() + RowBytes, wantGrids[g].data() + 1 + RowBytes,
                             size_t(WorldRows) * RowBytes) == 0,
                 "kernel %s, generation %d: the newest world rows differ", name.c_str(), g + 1);
      if (g + 1 < generations && !(publishAt >> g & 1)) continue;
      kernel->Publish();
      const uint8_t* got = grid.Row0() - 1;
      for (int i = 0; i < PlaneBytes + 2; ++i)
        FUZZ_CHECK(got[i] == wantGrids[g][i], "kernel %s, generation %d: grid byte %d (offset %d) is %02X, the reference %02X",
                   name.c_str(), g + 1, i, i - 1, got[i], wantGrids[g][i]);
      for (int i = 0; i < PlaneBytes; ++i)
        FUZZ_CHECK(plane[i] == wantPlanes[g][i], "kernel %s, generation %d: plane byte %d is %02X, the reference %02X",
                   name.c_str(), g + 1, i, plane[i], wantPlanes[g][i]);
      kernel->Take(grid.Row0(), plane.data());
    }
  }
  return 0;
}
