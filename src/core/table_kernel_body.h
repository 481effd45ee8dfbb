// One row unit of the table kernel, built once per instruction set: included
// by table_kernel.cpp for baseline x86-64 (8 lanes of 16 bits) and by
// table_kernel_avx2.cpp under the AVX2 target (16 lanes). The includer
// defines TABLIFE_TABLE_LANES and TABLIFE_TABLE_BODY_NAMESPACE.
//
// Row unit r (rows 1 to 478) computes byte positions 80 r to 80 r + 80 and
// writes plane row r; position 80 r + 80 (the first byte of the next row, or
// for row 478 the first byte of the bottom halo row) only for its carry, which
// is the last cell of row r. With entry 0 = 0 nothing else links two
// positions, so units can run in any order.

namespace TABLIFE_TABLE_BODY_NAMESPACE {

constexpr int Lanes = TABLIFE_TABLE_LANES;
using U8v = uint8_t __attribute__((vector_size(Lanes)));
using U16v = uint16_t __attribute__((vector_size(2 * Lanes)));

constexpr int UnitPositions = RowBytes + 1;
constexpr int Slots = (UnitPositions + Lanes - 1) / Lanes * Lanes;

// Lanes bytes from p, each widened to 16 bits (the includer may supply a
// single-instruction form as TABLIFE_TABLE_WIDEN).
inline U16v Widen(const uint8_t* p) {
#if defined(TABLIFE_TABLE_WIDEN)
  return TABLIFE_TABLE_WIDEN(p);
#else
  U8v b;
  std::memcpy(&b, p, sizeof b);
  return __builtin_convertvector(b, U16v);
#endif
}

// Positions 80 r .. 80 r + 80 into plane row r; for row 1 also the carry of
// position 80 into the last cell of row 0. Reads up to Slots - 1 bytes past
// the unit's last position, which the grid's padding holds.
inline void Unit(const uint8_t* table, const uint8_t* grid, uint8_t* plane, int r) {
  alignas(32) uint16_t left[Slots], middle[Slots], right[Slots];
  const int first = r * RowBytes;
  const U16v five = U16v{} + 31;
  for (int j = 0; j < Slots; j += Lanes) {
    const uint8_t* p = grid + first + j;
    // Each row's byte and the byte before it, one position per lane; the
    // three five-bit windows of a row word (before << 8 | byte) are its bits
    // 10..6, 7..3 and 4..0, placed at bits 0, 5 and 10 for the top, middle
    // and bottom row.
    const U16v t = Widen(p - RowBytes), tb = Widen(p - RowBytes - 1);
    const U16v m = Widen(p), mb = Widen(p - 1);
    const U16v b = Widen(p + RowBytes), bb = Widen(p + RowBytes - 1);
    const U16v l = (((tb << 2) | (t >> 6)) & five) | (((mb << 7) | (m >> 1)) & (five << 5)) |
                   (((bb << 12) | (b << 4)) & (five << 10));
    const U16v c = ((t >> 3) & five) | ((m << 2) & (five << 5)) | ((b << 7) & (five << 10));
    const U16v rr = (t & five) | ((m & five) << 5) | ((b & five) << 10);
    std::memcpy(left + j, &l, sizeof l);
    std::memcpy(middle + j, &c, sizeof c);
    std::memcpy(right + j, &rr, sizeof rr);
  }
  // u = (a << 7) | (m << 4) | (r << 1): the new byte in bits 1 to 7, the new
  // carry in bit 8 (the combination of the three entries). The look-ups stay
  // scalar; joining each byte with the next position's carry is done a vector
  // at a time afterwards.
  alignas(32) uint16_t u[Slots];
  for (int j = 0; j < UnitPositions; ++j)
    u[j] = static_cast<uint16_t>((unsigned(table[left[j]]) << 7) | (unsigned(table[middle[j]]) << 4) |
                                 (unsigned(table[right[j]]) << 1));
  if (r == 1) plane[RowBytes - 1] = static_cast<uint8_t>(plane[RowBytes - 1] | ((u[0] >> 8) & 1u));
  uint8_t* out = plane + first;
  for (int k = 0; k < RowBytes; k += Lanes) {
    U16v here, next;
    std::memcpy(&here, u + k, sizeof here);
    std::memcpy(&next, u + k + 1, sizeof next);
    const U8v bytes = __builtin_convertvector((here & 0xFE) | ((next >> 8) & 1), U8v);
    std::memcpy(out + k, &bytes, sizeof bytes);
  }
}

// Positions 80 r + begin to 80 r + end into bytes begin to end - 1 of plane
// row r (end - begin a multiple of Lanes, at most 32). Returns what changed
// against what the plane held there: bit 0 any byte, bit 1 the first, bit 2
// the last.
inline unsigned TileRow(const uint8_t* table, const uint8_t* grid, uint8_t* plane, int r, int begin, int end) {
  constexpr int MaxBytes = 32;
  constexpr int TileSlots = (MaxBytes + 1 + Lanes - 1) / Lanes * Lanes;
  alignas(32) uint16_t u[TileSlots];
  const int first = r * RowBytes + begin;
  const int positions = end - begin + 1;
  const U16v five = U16v{} + 31;
  for (int j = 0; j < positions; j += Lanes) {
    const uint8_t* p = grid + first + j;
    const U16v t = Widen(p - RowBytes), tb = Widen(p - RowBytes - 1);
    const U16v m = Widen(p), mb = Widen(p - 1);
    const U16v b = Widen(p + RowBytes), bb = Widen(p + RowBytes - 1);
    const U16v l = (((tb << 2) | (t >> 6)) & five) | (((mb << 7) | (m >> 1)) & (five << 5)) |
                   (((bb << 12) | (b << 4)) & (five << 10));
    const U16v c = ((t >> 3) & five) | ((m << 2) & (five << 5)) | ((b << 7) & (five << 10));
    const U16v rr = (t & five) | ((m & five) << 5) | ((b & five) << 10);
    alignas(32) uint16_t left[Lanes], middle[Lanes], right[Lanes];
    std::memcpy(left, &l, sizeof l);
    std::memcpy(middle, &c, sizeof c);
    std::memcpy(right, &rr, sizeof rr);
    for (int i = 0; i < Lanes && j + i < positions; ++i)
      u[j + i] = static_cast<uint16_t>((unsigned(table[left[i]]) << 7) | (unsigned(table[middle[i]]) << 4) |
                                       (unsigned(table[right[i]]) << 1));
  }
  uint8_t* out = plane + first;
  const int bytes = end - begin;
  uint8_t diff[MaxBytes];
  for (int k = 0; k < bytes; k += Lanes) {
    U16v here, next;
    std::memcpy(&here, u + k, sizeof here);
    std::memcpy(&next, u + k + 1, sizeof next);
    const U8v now = __builtin_convertvector((here & 0xFE) | ((next >> 8) & 1), U8v);
    U8v before;
    std::memcpy(&before, out + k, sizeof before);
    const U8v d = before ^ now;
    std::memcpy(diff + k, &d, sizeof d);
    std::memcpy(out + k, &now, sizeof now);
  }
  unsigned any = 0;
  for (int k = 0; k < bytes; ++k) any |= diff[k];
  return unsigned(any != 0) | unsigned(diff[0] != 0) << 1 | unsigned(diff[bytes - 1] != 0) << 2;
}

}  // namespace TABLIFE_TABLE_BODY_NAMESPACE
