// The bitsliced body as it landed before the kernels kept their own buffers,
// kept for the round harness's same-run comparison. Included once, inside a
// namespace of its own, after the AVX2 target has been chosen.
//
// Layout. The world rows 1 to 478 are one run of 38,240 bytes whose cells, in
// memory order, are the world's cyclic sequence; so is each halo row with its
// neighbours. Words are loaded as they lie (little-endian), so byte k of a
// word is memory byte k, and within a byte the leftmost cell is bit 7. The
// left neighbour of a cell is the next higher bit of its byte, or for cell 0
// bit 0 of the byte before; the right neighbour likewise the other way. Rows
// above and below are 80 bytes away; the halo rows and the two single bytes
// make every neighbour a plain memory neighbour.
//
// A row is 10 words: with 2-word vectors five of them; with 4-word vectors
// three, the third covering words 8 and 9 and, as spare lanes, the first two
// words of the next row (computed, never stored).
//
// The world is walked in column strips, one vector wide, each from the top
// down, so that the sums of the rows above and below stay in registers: per
// row once, L and R (the left and right neighbour planes), the horizontal
// three-sum h = L + x + R and the two-sum m = L + R; per output row
// n = h(above) + m + h(below), then the rule on (x, n). The strips write the
// plane; rows go back into the grid once no strip reads them any more.
//
// Only rows whose neighbourhood holds a live cell are computed: a rule without
// B0 leaves the others empty, as they already are in the grid and the plane.

#if !defined(TABLIFE_BITSLICED_BODY_NAMESPACE) || !defined(TABLIFE_BITSLICED_LANES)
#error "define the namespace and the vector width of this body before including it"
#endif

namespace TABLIFE_BITSLICED_BODY_NAMESPACE {

constexpr int Lanes = TABLIFE_BITSLICED_LANES;
using V = uint64_t __attribute__((vector_size(8 * Lanes)));
constexpr int VectorBytes = 8 * Lanes;
constexpr int VectorsPerRow = (RowBytes + VectorBytes - 1) / VectorBytes;
constexpr int LastVectorBytes = RowBytes - (VectorsPerRow - 1) * VectorBytes;  // stored of the last

inline V Splat(uint64_t c) { return V{} + c; }
inline V Load(const uint8_t* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline bool AllZero(V v) {
#if defined(TABLIFE_BITSLICED_TESTZ)
  return TABLIFE_BITSLICED_TESTZ(v);
#else
  uint64_t any = 0;
  for (int i = 0; i < Lanes; ++i) any |= v[i];
  return any == 0;
#endif
}

// The sums of one vector of a row: h = L + x + R in (h0, h1), m = L + R in
// (m0, m1), and x itself.
struct Sums {
  V x, h0, h1, m0, m1;
};

using Bytes = uint8_t __attribute__((vector_size(VectorBytes)));
using SignedBytes = int8_t __attribute__((vector_size(VectorBytes)));

// Bytes whose bit 7 is set, as 0xFF; the others 0.
inline V TopBitMask(V v) { return V((SignedBytes)v < 0); }

// The left neighbours: each byte shifted down one bit, bit 7 from bit 0 of
// the byte before.
inline V LeftOf(V x, V before) {
#if defined(TABLIFE_BITSLICED_AVG)
  // The rounding byte average halves an even byte exactly and adds 128 when
  // the other operand is 0xFF: avg(2a, 0) = a, avg(2a, 255) = a + 128.
  return TABLIFE_BITSLICED_AVG(x & Splat(0xFEFEFEFEFEFEFEFEull), TopBitMask(before << 7));
#else
  return ((x >> 1) & Splat(0x7F7F7F7F7F7F7F7Full)) | ((before << 7) & Splat(0x8080808080808080ull));
#endif
}

// The right neighbours: each byte shifted up one bit (a byte-wise doubling),
// bit 0 from bit 7 of the byte after (subtracting -1 sets the cleared bit 0).
inline V RightOf(V x, V after) { return V(Bytes(x) + Bytes(x) - Bytes(TopBitMask(after))); }

inline Sums SumsAt(const uint8_t* p) {
  const V x = Load(p);
  const V left = LeftOf(x, Load(p - 1));  // byte j of the load: the byte before byte j of x
  const V right = RightOf(x, Load(p + 1));
  const V odd = left ^ right, both = left & right;
  return {x, odd ^ x, both | (odd & x), odd, both};
}

// The rules see the count n = s0 + 2 (u + c) + 4 v of the eight neighbours,
// with u, c and v bits (u + c of weight 2, v of weight 4).

// B3/S23: live next iff n = 3, or n = 2 and live; that is n | x = 3. Bit 1
// of n is u ^ c; n >= 4 iff v | (u & c), and u & c excludes u ^ c, so
// s1 & ~(n >= 4) is s1 & ~v.
struct Conway {
  V operator()(V x, V s0, V u, V c, V v) const { return (s0 | x) & (u ^ c) & ~v; }
};

// Any Life-like rule without B0, as a selection tree over the count bits with
// the rule's next states as its leaves.
struct AnyLifeLike {
  // Leaf j (n2 n1 = j): E ^ (n0 & F) ^ (x & G) ^ (x & n0 & H).
  V e[4], f[4], g[4], h[4];
  V b8, bs8;  // n = 8: B8 ^ (x & (B8 ^ S8))
  explicit AnyLifeLike(const LifeLikeRule& rule) {
    auto bit = [](unsigned mask, int n) { return (mask >> n & 1u) ? ~0ull : 0ull; };
    for (int j = 0; j < 4; ++j) {
      const uint64_t b0 = bit(rule.birth, 2 * j), b1 = bit(rule.birth, 2 * j + 1);
      const uint64_t s0 = bit(rule.survive, 2 * j), s1 = bit(rule.survive, 2 * j + 1);
      e[j] = Splat(b0);
      f[j] = Splat(b0 ^ b1);
      g[j] = Splat(b0 ^ s0);
      h[j] = Splat(b0 ^ b1 ^ s0 ^ s1);
    }
    b8 = Splat(bit(rule.birth, 8));
    bs8 = Splat(bit(rule.birth, 8) ^ bit(rule.survive, 8));
  }
  V operator()(V x, V s0, V u, V c, V v) const {
    const V s1 = u ^ c, w = u & c;  // w has weight 4
    const V s2 = v ^ w, eight = v & w;  // n = 8 leaves s0 = s1 = s2 = 0
    const V xs0 = x & s0;
    V leaf[4];
    for (int j = 0; j < 4; ++j) leaf[j] = e[j] ^ (s0 & f[j]) ^ (x & g[j]) ^ (xs0 & h[j]);
    const V low = leaf[0] ^ (s1 & (leaf[0] ^ leaf[1]));
    const V high = leaf[2] ^ (s1 & (leaf[2] ^ leaf[3]));
    const V below8 = low ^ (s2 & (low ^ high));
    const V at8 = b8 ^ (x & bs8);
    return below8 ^ (eight & (below8 ^ at8));
  }
};

// One vector of the next generation from the sums of the rows above, at and
// below it.
template <class Rule>
inline V Next(const Rule& rule, const Sums& up, const Sums& mid, const Sums& down) {
  // Bit 0 of the count: a full adder; its carry c has weight 2.
  const V p = up.h0 ^ down.h0;
  const V s0 = p ^ mid.m0;
  const V c = (up.h0 & down.h0) | (p & mid.m0);
  // Weight 2: a full adder gives u (weight 2) and v (weight 4).
  const V q = up.h1 ^ down.h1;
  const V u = q ^ mid.m1;
  const V v = (up.h1 & down.h1) | (q & mid.m1);
  return rule(mid.x, s0, u, c, v);
}

// Whether the row's cells, the cell before it and the cell after it are all
// dead: then its sums are all zero.
inline bool Quiet(const uint8_t* row) {
  V any = V{};
  for (int k = 0; k + 1 < VectorsPerRow; ++k) any |= Load(row + VectorBytes * k);
  // The last vector ends with the row (it may begin inside the one before).
  any |= Load(row + RowBytes - VectorBytes);
  return AllZero(any) & (row[-1] == 0) & (row[RowBytes] == 0);
}

// Rows first..last of one strip into the plane; `Bytes` of each vector are
// stored (fewer than a vector for the last strip of a row).
template <size_t Bytes, class Rule>
inline void OutputStrip(const Rule& rule, const uint8_t* grid, uint8_t* plane, int column, int first, int last) {
  const uint8_t* in = grid + (first - 1) * RowBytes + column;
  uint8_t* out = plane + first * RowBytes + column;
  Sums a = SumsAt(in);
  Sums b = SumsAt(in + RowBytes);
  in += 2 * RowBytes;
  auto put = [&](const Sums& up, const Sums& mid, const Sums& down) {
    const V next = Next(rule, up, mid, down);
    std::memcpy(out, &next, Bytes);
    out += RowBytes;
  };
  // Three rows a turn, so that the three rows' sums change roles without
  // register moves.
  int r = first;
  for (; r + 2 <= last; r += 3, in += 3 * RowBytes) {
    const Sums c = SumsAt(in);
    put(a, b, c);
    a = SumsAt(in + RowBytes);
    put(b, c, a);
    b = SumsAt(in + 2 * RowBytes);
    put(c, a, b);
  }
  for (; r <= last; ++r, in += RowBytes) {
    const Sums c = SumsAt(in);
    put(a, b, c);
    a = b;
    b = c;
  }
}

#if TABLIFE_BITSLICED_LANES == 4
// The last 16 bytes of each row (a half vector) two rows to a vector: the low
// half row r, the high half row r + 1, rows paired from row 1 on (odd, even).
using Half = uint64_t __attribute__((vector_size(16)));

// 16 bytes at p in the low half, 16 bytes at p + apart in the high half.
inline V PairLoad(const uint8_t* p, int apart) {
  Half low, high;
  std::memcpy(&low, p, sizeof low);
  std::memcpy(&high, p + apart, sizeof high);
  return __builtin_shufflevector(low, high, 0, 1, 2, 3);
}

inline Sums PairSumsAt(const uint8_t* p, int apart = RowBytes) {
  const V x = PairLoad(p, apart);
  const V left = LeftOf(x, PairLoad(p - 1, apart));
  const V right = RightOf(x, PairLoad(p + 1, apart));
  const V odd = left ^ right, both = left & right;
  return {x, odd ^ x, both | (odd & x), odd, both};
}

// The high half of a, then the low half of b: the sums of the rows one below
// those of a.
inline V HighThenLow(V a, V b) { return __builtin_shufflevector(a, b, 2, 3, 4, 5); }
inline Sums Between(const Sums& a, const Sums& b) {
  return {V{}, HighThenLow(a.h0, b.h0), HighThenLow(a.h1, b.h1), V{}, V{}};
}

// Rows first..last of the last half-vector column, widened to whole pairs
// (a row computed beyond the range gets its exact next state too; the rows
// read are still the old ones, since the copy-back stays two rows behind).
template <class Rule>
inline void OutputPairStrip(const Rule& rule, const uint8_t* grid, uint8_t* plane, int first, int last) {
  constexpr int Column = RowBytes - 16;
  first -= 1 - (first & 1);
  last += last & 1;
  const uint8_t* in = grid + first * RowBytes + Column;
  uint8_t* out = plane + first * RowBytes + Column;
  Sums before = PairSumsAt(in - 2 * RowBytes);  // rows first - 2 and first - 1
  Sums pair = PairSumsAt(in);
  for (int r = first; r <= last; r += 2, in += 2 * RowBytes, out += 2 * RowBytes) {
    // The pair after the last one would reach past row 479: its high half,
    // never used, is read from row 479 again.
    const Sums after = PairSumsAt(in + 2 * RowBytes, r + 3 < GridRows ? RowBytes : 0);
    const V next = Next(rule, Between(before, pair), pair, Between(pair, after));
    Half low = {next[0], next[1]}, high = {next[2], next[3]};
    std::memcpy(out, &low, sizeof low);
    std::memcpy(out + RowBytes, &high, sizeof high);
    before = pair;
    pair = after;
  }
}
#endif

// Rows first..last (all active) into the plane, strip by strip.
template <class Rule>
inline void OutputRows(const Rule& rule, const uint8_t* grid, uint8_t* plane, int first, int last) {
  for (int k = 0; k + 1 < VectorsPerRow; ++k)
    OutputStrip<VectorBytes>(rule, grid, plane, VectorBytes * k, first, last);
#if TABLIFE_BITSLICED_LANES == 4
  static_assert(LastVectorBytes == 16);
  OutputPairStrip(rule, grid, plane, first, last);
#else
  OutputStrip<LastVectorBytes>(rule, grid, plane, VectorBytes * (VectorsPerRow - 1), first, last);
#endif
}

// A world in which nearly every row is active is assumed to stay so for a
// while: its rows are then all computed without looking for quiet ones first
// (computing a quiet row is exact too, only slower), and it is looked at again
// after DenseRecheck generations.
constexpr int DenseRecheck = 16;

// Sets of rows as bits: bit r % 64 of word r / 64 stands for row r.
constexpr int RowWords = (GridRows + 63) / 64;
using RowSet = uint64_t[RowWords];

// The first row from `row` on that is in the set (`in`) or not in it, or
// GridRows if there is none.
inline int NextRow(const RowSet& set, int row, bool in) {
  while (row < GridRows) {
    const uint64_t word = (in ? set[row >> 6] : ~set[row >> 6]) & (~0ull << (row & 63));
    if (word) {
      const int found = (row & ~63) + __builtin_ctzll(word);
      return found < GridRows ? found : GridRows;
    }
    row = (row & ~63) + 64;
  }
  return GridRows;
}

template <class Rule>
void StepWith(const Rule& rule, uint8_t* grid, uint8_t* plane, int& denseSteps) {
  static_assert(RowBytes % 8 == 0 && LastVectorBytes % 8 == 0);
  RefreshHalo(grid);
  // A world row is active unless it and the rows above and below are quiet.
  RowSet active{};
  const bool scan = denseSteps == 0;
  if (scan) {
    RowSet quiet{};
    for (int r = 0; r < GridRows; ++r) quiet[r >> 6] |= uint64_t(Quiet(grid + r * RowBytes)) << (r & 63);
    for (int w = 0; w < RowWords; ++w) {
      const uint64_t above = quiet[w] << 1 | (w > 0 ? quiet[w - 1] >> 63 : 0);
      const uint64_t below = quiet[w] >> 1 | (w + 1 < RowWords ? quiet[w + 1] << 63 : 0);
      active[w] = ~(quiet[w] & above & below);
    }
  } else {
    --denseSteps;
    for (uint64_t& w : active) w = ~0ull;
  }
  // World rows only: rows 0 and 479 (and the bits beyond) are never computed.
  active[0] &= ~1ull;
  active[WorldRows >> 6] &= (2ull << (WorldRows & 63)) - 1;
  for (int w = (WorldRows >> 6) + 1; w < RowWords; ++w) active[w] = 0;
  // Runs of active rows, at most Block rows at a time so that what a strip
  // reads is still in the cache for the next strip. A row goes back into the
  // grid once the rows after it are done: the next block still reads the
  // last two rows (the last byte of the one before last).
  constexpr int Block = 16;
  int copied = 1;  // rows below this are back in the grid (or were passed over)
  auto copyBack = [&](int upTo) {
    while (copied < upTo) {
      const int begin = NextRow(active, copied, true);
      if (begin >= upTo) break;
      const int end = std::min(NextRow(active, begin, false), upTo);
      std::memcpy(grid + begin * RowBytes, plane + begin * RowBytes, size_t(end - begin) * RowBytes);
      copied = end;
    }
    copied = std::max(copied, upTo);
  };
  int activeRows = 0;
  if (!scan && (denseSteps & 1)) {
    // Every row is active: every other generation walks the blocks from the
    // bottom up, starting where the last one ended, on rows still in the
    // cache. A row goes back into the grid once the block above, which reads
    // the two rows below it (the first byte of the second), is done.
    int copiedFrom = WorldRows + 1;  // rows from here down are back in the grid
    for (int last = WorldRows; last >= 1; last -= Block) {
      const int first = std::max(1, last - Block + 1);
      OutputRows(rule, grid, plane, first, last);
      const int from = std::max(first + 2, 1);
      if (from < copiedFrom) {
        std::memcpy(grid + from * RowBytes, plane + from * RowBytes, size_t(copiedFrom - from) * RowBytes);
        copiedFrom = from;
      }
    }
    std::memcpy(grid + RowBytes, plane + RowBytes, size_t(copiedFrom - 1) * RowBytes);
    activeRows = WorldRows;
  } else {
    for (int r = NextRow(active, 1, true); r <= WorldRows; r = NextRow(active, r, true)) {
      const int runEnd = NextRow(active, r, false);  // one past the run
      for (int first = r; first < runEnd; first += Block) {
        const int last = std::min(first + Block, runEnd) - 1;
        OutputRows(rule, grid, plane, first, last);
        activeRows += last - first + 1;
        copyBack(last - 1);
      }
      r = runEnd;
    }
    copyBack(WorldRows + 1);
  }
  if (scan && activeRows >= WorldRows * 15 / 16) denseSteps = DenseRecheck;
  // The one store into the halo rows of the plane: the last cell of row 0 takes
  // in the new last cell of row 478 (the first byte position's carry).
  plane[RowBytes - 1] = static_cast<uint8_t>(plane[RowBytes - 1] | (plane[479 * RowBytes - 1] & 1u));
  // Rows 0 and 479 of the grid take the plane's.
  std::memcpy(grid, plane, RowBytes);
  std::memcpy(grid + 479 * RowBytes, plane + 479 * RowBytes, RowBytes);
}

inline void Step(const LifeLikeRule& rule, uint8_t* grid, uint8_t* plane, int& denseSteps) {
  if (rule == LifeLikeRule{1u << 3, (1u << 2) | (1u << 3)})
    StepWith(Conway{}, grid, plane, denseSteps);
  else
    StepWith(AnyLifeLike(rule), grid, plane, denseSteps);
}

}  // namespace TABLIFE_BITSLICED_BODY_NAMESPACE
