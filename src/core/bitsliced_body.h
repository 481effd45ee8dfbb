// The body of the bitsliced step. Included by exactly one source file per
// instruction set, inside a namespace of its own, after the target has been
// chosen: the vector type below then compiles to that target's registers.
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
// n = h(above) + m + h(below), then the rule on (x, n). The strips read one
// generation's buffer and write the next one's (tiled_kernel.h): whole
// columns when every tile is computed, a tile at a time otherwise, then
// comparing what they write with what it replaces.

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

// Three-input bit functions. A target with vpternlogq defines
// TABLIFE_BITSLICED_TERNLOG(a, b, c, truth) (truth: the function's value
// table over a = 0xF0, b = 0xCC, c = 0xAA) and gets each in one operation.
#if defined(TABLIFE_BITSLICED_TERNLOG)
inline V Xor3(V a, V b, V c) { return TABLIFE_BITSLICED_TERNLOG(a, b, c, 0x96); }
inline V Majority(V a, V b, V c) { return TABLIFE_BITSLICED_TERNLOG(a, b, c, 0xE8); }
// The bits of a where mask is set, of b elsewhere.
inline V Select(V mask, V a, V b) { return TABLIFE_BITSLICED_TERNLOG(mask, a, b, 0xCA); }
#else
inline V Xor3(V a, V b, V c) { return a ^ b ^ c; }
inline V Majority(V a, V b, V c) { return (a & b) | ((a ^ b) & c); }
inline V Select(V mask, V a, V b) { return (a & mask) | (b & ~mask); }
#endif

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
#if defined(TABLIFE_BITSLICED_TERNLOG)
  // Two quadword shifts and a select by a constant mask.
  return Select(Splat(0x7F7F7F7F7F7F7F7Full), x >> 1, before << 7);
#elif defined(TABLIFE_BITSLICED_AVG)
  // The rounding byte average halves an even byte exactly and adds 128 when
  // the other operand is 0xFF: avg(2a, 0) = a, avg(2a, 255) = a + 128.
  return TABLIFE_BITSLICED_AVG(x & Splat(0xFEFEFEFEFEFEFEFEull), TopBitMask(before << 7));
#else
  return ((x >> 1) & Splat(0x7F7F7F7F7F7F7F7Full)) | ((before << 7) & Splat(0x8080808080808080ull));
#endif
}

// The right neighbours: each byte shifted up one bit (a byte-wise doubling),
// bit 0 from bit 7 of the byte after (subtracting -1 sets the cleared bit 0).
inline V RightOf(V x, V after) {
#if defined(TABLIFE_BITSLICED_TERNLOG)
  return Select(Splat(0xFEFEFEFEFEFEFEFEull), x << 1, after >> 7);
#else
  return V(Bytes(x) + Bytes(x) - Bytes(TopBitMask(after)));
#endif
}

inline Sums SumsAt(const uint8_t* p) {
  const V x = Load(p);
  const V left = LeftOf(x, Load(p - 1));  // byte j of the load: the byte before byte j of x
  const V right = RightOf(x, Load(p + 1));
#if defined(TABLIFE_BITSLICED_TERNLOG)
  return {x, Xor3(left, x, right), Majority(left, x, right), left ^ right, left & right};
#else
  const V odd = left ^ right, both = left & right;
  return {x, odd ^ x, both | (odd & x), odd, both};
#endif
}

// The rules see the count n = s0 + 2 (u + c) + 4 v of the eight neighbours,
// with u, c and v bits (u + c of weight 2, v of weight 4).

// B3/S23: live next iff n = 3, or n = 2 and live; that is n | x = 3. Bit 1
// of n is u ^ c; n >= 4 iff v | (u & c), and u & c excludes u ^ c, so
// s1 & ~(n >= 4) is s1 & ~v.
struct Conway {
  V operator()(V x, V s0, V u, V c, V v) const {
#if defined(TABLIFE_BITSLICED_TERNLOG)
    const V twoOrThree = TABLIFE_BITSLICED_TERNLOG(u, c, v, 0x14);  // (u ^ c) & ~v
    return TABLIFE_BITSLICED_TERNLOG(s0, x, twoOrThree, 0xA8);        // (s0 | x) & twoOrThree
#else
    return (s0 | x) & (u ^ c) & ~v;
#endif
  }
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
#if defined(TABLIFE_BITSLICED_TERNLOG)
  const V s0 = Xor3(up.h0, down.h0, mid.m0), c = Majority(up.h0, down.h0, mid.m0);
  // Weight 2: a full adder gives u (weight 2) and v (weight 4).
  const V u = Xor3(up.h1, down.h1, mid.m1), v = Majority(up.h1, down.h1, mid.m1);
#else
  const V p = up.h0 ^ down.h0;
  const V s0 = p ^ mid.m0;
  const V c = (up.h0 & down.h0) | (p & mid.m0);
  // Weight 2: a full adder gives u (weight 2) and v (weight 4).
  const V q = up.h1 ^ down.h1;
  const V u = q ^ mid.m1;
  const V v = (up.h1 & down.h1) | (q & mid.m1);
#endif
  return rule(mid.x, s0, u, c, v);
}

// Takes what changed in each row of a strip; the rows come in order.
struct NoSink {
  void operator()(V) {}
};

// Rows first..last of one strip into the plane; `Bytes` of each vector are
// stored (fewer than a vector for the last strip of a row). With Track, the
// bits of each row that differ from what the plane held go to `sink` (lanes
// past `Bytes` clear).
template <size_t Bytes, bool Track = false, class Rule, class Sink = NoSink>
inline void OutputStrip(const Rule& rule, const uint8_t* grid, uint8_t* plane, int column, int first, int last,
                        Sink&& sink = Sink{}) {
  const uint8_t* in = grid + (first - 1) * RowBytes + column;
  uint8_t* out = plane + first * RowBytes + column;
  Sums a = SumsAt(in);
  Sums b = SumsAt(in + RowBytes);
  in += 2 * RowBytes;
  auto put = [&](const Sums& up, const Sums& mid, const Sums& down) {
    const V next = Next(rule, up, mid, down);
    if constexpr (Track) {
      V before{}, now{};
      std::memcpy(&before, out, Bytes);
      std::memcpy(&now, &next, Bytes);
      sink(before ^ now);
    }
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
#if defined(TABLIFE_BITSLICED_PAIRLOAD)
  // The high half inserted straight from memory: the compiler makes the
  // shuffle below a permute of two registers, three times a row on the
  // shuffle unit, which cost this strip a few percent of the whole step.
  return TABLIFE_BITSLICED_PAIRLOAD(p, p + apart);
#else
  Half low, high;
  std::memcpy(&low, p, sizeof low);
  std::memcpy(&high, p + apart, sizeof high);
  return __builtin_shufflevector(low, high, 0, 1, 2, 3);
#endif
}

inline Sums PairSumsAt(const uint8_t* p, int apart = RowBytes) {
  const V x = PairLoad(p, apart);
  const V left = LeftOf(x, PairLoad(p - 1, apart));
  const V right = RightOf(x, PairLoad(p + 1, apart));
#if defined(TABLIFE_BITSLICED_TERNLOG)
  return {x, Xor3(left, x, right), Majority(left, x, right), left ^ right, left & right};
#else
  const V odd = left ^ right, both = left & right;
  return {x, odd ^ x, both | (odd & x), odd, both};
#endif
}

// The high half of a, then the low half of b: the sums of the rows one below
// those of a.
inline V HighThenLow(V a, V b) { return __builtin_shufflevector(a, b, 2, 3, 4, 5); }
inline Sums Between(const Sums& a, const Sums& b) {
  return {V{}, HighThenLow(a.h0, b.h0), HighThenLow(a.h1, b.h1), V{}, V{}};
}

// Rows first..last of the last half-vector column, widened to whole pairs
// (a row computed beyond the range gets its exact next state too). With
// Track, as OutputStrip, the low half of *diff for the first row of each pair
// and the high half for the second.
template <bool Track = false, class Rule>
inline void OutputPairStrip(const Rule& rule, const uint8_t* grid, uint8_t* plane, int first, int last,
                            V* diff = nullptr) {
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
    if constexpr (Track) {
      Half lowBefore, highBefore;
      std::memcpy(&lowBefore, out, sizeof lowBefore);
      std::memcpy(&highBefore, out + RowBytes, sizeof highBefore);
      *diff |= __builtin_shufflevector(lowBefore ^ low, highBefore ^ high, 0, 1, 2, 3);
    }
    std::memcpy(out, &low, sizeof low);
    std::memcpy(out + RowBytes, &high, sizeof high);
    before = pair;
    pair = after;
  }
}
#endif

// Bytes `at` of the diff vector (a byte column of the strip) as a bit.
inline uint64_t Changed(V diff, int at) { return Bytes(diff)[at] != 0; }

// Sets what changed in one tile in `changes`.
inline void Flush(TileChanges& changes, int strip, int block, bool any, bool head, bool tail) {
  changes.any.strip[strip] |= uint64_t(any) << block;
  changes.first.strip[strip] |= uint64_t(head) << block;
  changes.last.strip[strip] |= uint64_t(tail) << block;
}

// Whole rows and tiles, for the widths whose vectors tile a row; a wider
// body lends its strips to a source file that puts the rows together.
#if TABLIFE_BITSLICED_LANES <= 4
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

#if TABLIFE_BITSLICED_LANES == 4
// The last 16 bytes of every world row: row r in the low half and row r + 239
// in the high half of one vector, so that a vector's rows above and below are
// the vectors before and after it (row 239's high half, row 478, has row 479
// below it, which is the high half of the vector for row 240). One strip of
// 239 vectors without shuffles between rows.
// With Track, what changed in rows r and r + 239 goes to sink(low, high).
struct NoPairSink {
  void operator()(Half, Half) {}
};
template <bool Track = false, class Rule, class Sink = NoPairSink>
inline void OutputFarPairStrip(const Rule& rule, const uint8_t* grid, uint8_t* plane, Sink&& sink = Sink{}) {
  constexpr int Column = RowBytes - 16;
  constexpr int HalfRows = WorldRows / 2;  // 239
  static_assert(WorldRows % 2 == 0);
  constexpr int Apart = HalfRows * RowBytes;
  const uint8_t* in = grid + Column;  // row 0
  uint8_t* out = plane + RowBytes + Column;  // row 1
  auto put = [&](const Sums& up, const Sums& mid, const Sums& down) {
    const V next = Next(rule, up, mid, down);
    const Half low = {next[0], next[1]}, high = {next[2], next[3]};
    if constexpr (Track) {
      Half lowBefore, highBefore;
      std::memcpy(&lowBefore, out, sizeof lowBefore);
      std::memcpy(&highBefore, out + Apart, sizeof highBefore);
      sink(lowBefore ^ low, highBefore ^ high);
    }
    std::memcpy(out, &low, sizeof low);
    std::memcpy(out + Apart, &high, sizeof high);
    out += RowBytes;
  };
  Sums a = PairSumsAt(in, Apart);
  Sums b = PairSumsAt(in + RowBytes, Apart);
  in += 2 * RowBytes;
  int r = 1;
  for (; r + 2 <= HalfRows; r += 3, in += 3 * RowBytes) {
    const Sums c = PairSumsAt(in, Apart);
    put(a, b, c);
    a = PairSumsAt(in + RowBytes, Apart);
    put(b, c, a);
    b = PairSumsAt(in + 2 * RowBytes, Apart);
    put(c, a, b);
  }
  for (; r <= HalfRows; ++r, in += RowBytes) {
    const Sums c = PairSumsAt(in, Apart);
    put(a, b, c);
    a = b;
    b = c;
  }
}
#endif

// Every world row, in full-height strips.
template <class Rule>
void AllWith(const Rule& rule, const uint8_t* in, uint8_t* out) {
#if TABLIFE_BITSLICED_LANES == 4
  for (int k = 0; k + 1 < VectorsPerRow; ++k)
    OutputStrip<VectorBytes>(rule, in, out, VectorBytes * k, FirstWorldRow, LastWorldRow);
  OutputFarPairStrip(rule, in, out);
#else
  OutputRows(rule, in, out, FirstWorldRow, LastWorldRow);
#endif
}

// One tile, tracked: sets its bits in `changes`.
template <class Rule>
inline void Tile(const Rule& rule, const uint8_t* in, uint8_t* out, int strip, int block, TileChanges& changes) {
  static_assert(TileStripBegin[1] == 32 && TileStripBegin[2] == 64 && TileStripBegin[3] == 80);
  const int first = BlockFirstRow(block), last = BlockLastRow(block);
  uint64_t any, head, tail;  // changed anywhere, in the first byte column, in the last
#if TABLIFE_BITSLICED_LANES == 4
  V diff{};
  if (strip < 2) {
    OutputStrip<VectorBytes, true>(rule, in, out, TileStripBegin[strip], first, last, [&](V d) { diff |= d; });
    head = Changed(diff, 0);
    tail = Changed(diff, 31);
  } else {
    OutputPairStrip<true>(rule, in, out, first, last, &diff);  // first is odd and last even: no widening
    head = Changed(diff, 0) | Changed(diff, 16);
    tail = Changed(diff, 15) | Changed(diff, 31);
  }
  any = !AllZero(diff);
#else
  static_assert(VectorBytes == 16);
  V a{}, b{};
  OutputStrip<VectorBytes, true>(rule, in, out, TileStripBegin[strip], first, last, [&](V d) { a |= d; });
  if (strip < 2)
    OutputStrip<VectorBytes, true>(rule, in, out, TileStripBegin[strip] + 16, first, last, [&](V d) { b |= d; });
  head = Changed(a, 0);
  tail = strip < 2 ? Changed(b, 15) : Changed(a, 15);
  any = !AllZero(a | b);
#endif
  changes.any.strip[strip] |= any << block;
  changes.first.strip[strip] |= head << block;
  changes.last.strip[strip] |= tail << block;
}

template <class Rule>
void TilesWith(const Rule& rule, const uint8_t* in, uint8_t* out, const TileSet& which, TileChanges& changes) {
  for (int s = 0; s < TileStrips; ++s)
    for (uint64_t set = which.strip[s]; set; set &= set - 1) Tile(rule, in, out, s, __builtin_ctzll(set), changes);
}

#if TABLIFE_BITSLICED_LANES == 4
// The last strip of every world row (OutputFarPairStrip), with what changed
// in each of its tiles.
template <class Rule>
void TrackedFarPairStrip(const Rule& rule, const uint8_t* in, uint8_t* out, TileChanges& changes) {
  int row = FirstWorldRow;  // of the low halves; the high halves are WorldRows / 2 further on
  Half low{}, high{};
  auto flushHalf = [&](Half& acc, int r) {
    const V wide = {acc[0], acc[1], 0, 0};
    Flush(changes, 2, (r - 1) / TileRows, !AllZero(wide), Changed(wide, 0), Changed(wide, 15));
    acc = Half{};
  };
  OutputFarPairStrip<true>(rule, in, out, [&](Half l, Half h) {
    low |= l;
    high |= h;
    const int other = row + WorldRows / 2;
    if (row % TileRows == 0 || row == WorldRows / 2) flushHalf(low, row);
    if (other % TileRows == 0 || other == LastWorldRow) flushHalf(high, other);
    ++row;
  });
}
#endif

// Every world row, with what changed in every tile, in full-height strips:
// the changes of each row gather until its block ends.
template <class Rule>
void AllTrackedWith(const Rule& rule, const uint8_t* in, uint8_t* out, TileChanges& changes) {
#if TABLIFE_BITSLICED_LANES == 4
  static_assert(TileStripBegin[1] == VectorBytes && TileStripBegin[2] == 2 * VectorBytes);
  for (int strip = 0; strip < 2; ++strip) {
    int row = FirstWorldRow;
    V acc{};
    OutputStrip<VectorBytes, true>(rule, in, out, TileStripBegin[strip], FirstWorldRow, LastWorldRow, [&](V d) {
      acc |= d;
      if (row % TileRows == 0 || row == LastWorldRow) {
        Flush(changes, strip, (row - 1) / TileRows, !AllZero(acc), Changed(acc, 0), Changed(acc, VectorBytes - 1));
        acc = V{};
      }
      ++row;
    });
  }
  TrackedFarPairStrip(rule, in, out, changes);
#else
  TileSet all;
  for (uint64_t& s : all.strip) s = AllBlocks;
  TilesWith(rule, in, out, all, changes);
#endif
}

#endif  // TABLIFE_BITSLICED_LANES <= 4

inline bool IsConway(const LifeLikeRule& rule) { return rule == LifeLikeRule{1u << 3, (1u << 2) | (1u << 3)}; }

#if TABLIFE_BITSLICED_LANES <= 4
inline void ComputeAll(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out) {
  if (IsConway(rule))
    AllWith(Conway{}, in, out);
  else
    AllWith(AnyLifeLike(rule), in, out);
}

inline void ComputeAllTracked(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out, TileChanges& changes) {
  if (IsConway(rule))
    AllTrackedWith(Conway{}, in, out, changes);
  else
    AllTrackedWith(AnyLifeLike(rule), in, out, changes);
}

inline void ComputeTiles(const LifeLikeRule& rule, const uint8_t* in, uint8_t* out, const TileSet& which,
                         TileChanges& changes) {
  if (IsConway(rule))
    TilesWith(Conway{}, in, out, which, changes);
  else
    TilesWith(AnyLifeLike(rule), in, out, which, changes);
}

#endif

}  // namespace TABLIFE_BITSLICED_BODY_NAMESPACE
