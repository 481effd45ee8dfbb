// The circuit kernel's evaluator, built once per instruction set: included by
// circuit_portable.cpp (one 64-bit word a vector), circuit_avx2.cpp (four)
// and circuit_avx512.cpp (eight), each inside a namespace of its own and after
// it defines TABLIFE_CIRCUIT_LANES, TABLIFE_CIRCUIT_BATCH and
// TABLIFE_CIRCUIT_SWAP(v) (each 64-bit lane byte-reversed), and where the
// target has vpternlogq TABLIFE_CIRCUIT_TERNLOG(a, b, c, truth).
//
// Layout. A vector of output bytes at offset o is computed from the vectors
// at o - 8, o and o + 8 of the rows above, at and below. Byte-reversed, each
// 64-bit lane holds 64 cells in memory order from its top bit down, so the
// plane of the cells d to the right is a left shift by d with the top bits of
// the next lane (the load at o + 8) coming in, d to the left a right shift
// with the lane before (o - 8). Rows 1 to 478 are one run of cells in memory
// order (the halo makes the rest plain memory neighbours), so any offset
// works; the output is byte-reversed back and stored.
//
// The program runs one instruction at a time over a batch of vectors, each
// slot a row of Batch vectors that stays in L1, so the cost of an
// instruction's dispatch is spread over the batch.

#if !defined(TABLIFE_CIRCUIT_LANES) || !defined(TABLIFE_CIRCUIT_BATCH) || !defined(TABLIFE_CIRCUIT_SWAP)
#error "define the vector width, the batch and the byte swap before including the circuit body"
#endif

namespace TABLIFE_CIRCUIT_BODY_NAMESPACE {

constexpr int Lanes = TABLIFE_CIRCUIT_LANES;
constexpr int Batch = TABLIFE_CIRCUIT_BATCH;
using V = uint64_t __attribute__((vector_size(8 * Lanes)));
constexpr int VectorBytes = 8 * Lanes;

inline V Load(const uint8_t* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store(uint8_t* p, V v) { std::memcpy(p, &v, sizeof v); }
inline V Swap(V v) { return TABLIFE_CIRCUIT_SWAP(v); }
inline V Splat(uint64_t c) { return V{} + c; }

// a ? b : c, bit by bit.
inline V Mux(V a, V b, V c) {
#if defined(TABLIFE_CIRCUIT_TERNLOG)
  return TABLIFE_CIRCUIT_TERNLOG(a, b, c, 0xCA);
#else
  return c ^ ((b ^ c) & a);
#endif
}

// The vectors at offsets[0 .. count) of `out` from `in` (its halo fresh).
// With `diff`, each output vector's change against what `out` held is ORed
// into `diff` at the same offset. `values` holds program.slots rows of Batch
// vectors, 64-byte aligned.
inline void Evaluate(const circuit::Program& program, const uint8_t* in, uint8_t* out, uint8_t* diff,
                     const int32_t* offsets, int count, V* values) {
  using circuit::Op;
  for (int k = 0; k < Batch; ++k) {
    values[circuit::ZeroSlot * Batch + k] = V{};
    values[circuit::OnesSlot * Batch + k] = ~V{};
  }
  const V mask1 = Splat(0x0101010101010101ull * circuit::ColumnMask[0]);
  const V mask2 = Splat(0x0101010101010101ull * circuit::ColumnMask[1]);
  const V mask3 = Splat(0x0101010101010101ull * circuit::ColumnMask[2]);
  for (int start = 0; start < count; start += Batch) {
    // A short last batch computes its last vector again in the spare places
    // and stores it once.
    const int here = std::min(Batch, count - start);
    int32_t at[Batch];
    for (int k = 0; k < Batch; ++k) at[k] = offsets[start + std::min(k, here - 1)];
    for (int k = 0; k < Batch; ++k)
      for (int r = 0; r < 3; ++r) {
        const uint8_t* q = in + at[k] + (r - 1) * RowBytes;
        const V w = Swap(Load(q)), before = Swap(Load(q - 8)), after = Swap(Load(q + 8));
        V* plane = values + circuit::PlaneSlot(r, 0) * Batch + k;
        plane[-3 * Batch] = (w >> 3) | (before << 61);
        plane[-2 * Batch] = (w >> 2) | (before << 62);
        plane[-1 * Batch] = (w >> 1) | (before << 63);
        plane[0] = w;
        plane[1 * Batch] = (w << 1) | (after >> 63);
        plane[2 * Batch] = (w << 2) | (after >> 62);
        plane[3 * Batch] = (w << 3) | (after >> 61);
      }
    for (const circuit::Instruction& ins : program.code) {
      V* d = values + ins.dst * Batch;
      const V* a = values + ins.a * Batch;
      const V* b = values + ins.b * Batch;
      const V* c = values + ins.c * Batch;
      // d may be one of a, b, c: each vector's operands are read before its
      // result is written.
      switch (ins.op) {
        case Op::Mux:
          for (int k = 0; k < Batch; ++k) {
            const V x = Mux(a[k], b[k], c[k]);
            d[k] = x;
          }
          break;
        case Op::And:
          for (int k = 0; k < Batch; ++k) {
            const V x = a[k] & b[k];
            d[k] = x;
          }
          break;
        case Op::AndNot:
          for (int k = 0; k < Batch; ++k) {
            const V x = ~a[k] & c[k];
            d[k] = x;
          }
          break;
        case Op::Or:
          for (int k = 0; k < Batch; ++k) {
            const V x = a[k] | c[k];
            d[k] = x;
          }
          break;
        case Op::OrNot:
          for (int k = 0; k < Batch; ++k) {
            const V x = ~a[k] | b[k];
            d[k] = x;
          }
          break;
        case Op::Not:
          for (int k = 0; k < Batch; ++k) {
            const V x = ~a[k];
            d[k] = x;
          }
          break;
      }
    }
    const V* f1 = values + program.result[0] * Batch;
    const V* f2 = values + program.result[1] * Batch;
    const V* f3 = values + program.result[2] * Batch;
    for (int k = 0; k < here; ++k) {
      const V next = Swap((f1[k] & mask1) | (f2[k] & mask2) | (f3[k] & mask3));
      uint8_t* o = out + at[k];
      if (diff) {
        const V change = Load(o) ^ next;
        Store(diff + at[k], Load(diff + at[k]) | change);
      }
      Store(o, next);
    }
  }
}

}  // namespace TABLIFE_CIRCUIT_BODY_NAMESPACE
