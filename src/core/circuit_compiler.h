// The rule compiler: a table made into a bitsliced circuit, for the circuit
// kernel (circuit_kernel.h).
//
// The entry of a window gives the next state of the middle cells of window
// columns 1, 2 and 3 (window_layout.h). Read the other way, each of those
// three column functions maps a cell's 3 x 5 window to its next state, and a
// cell of byte bit k uses column 3, 1, 2, 3, 1, 2, 3, 2 for k = 7 down to 0
// (bits 0x48 column 1, 0x25 column 2, 0x92 column 3; bit 0 comes from the
// next byte position's left window). So a generation is three boolean
// functions of 15 inputs applied to every cell at once, blended by byte
// masks; the inputs are 21 planes, the world's rows above, at and below,
// each shifted by -3 to +3 cells in memory order.
//
// Each column function becomes a reduced ordered BDD (the smallest of a few
// variable orders), each node a multiplexer; the nodes are laid out as a
// list of instructions over numbered slots, in an order that keeps few slots
// alive at a time, with a multiplexer that has a constant child written as
// the one-operation function it is.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tablife::circuit {

// Slots 0 to 20 are the planes (row r = 0 above, 1 at, 2 below; shift d of
// -3 to +3 cells: slot 7 r + d + 3), then the constants, then the values the
// instructions compute.
inline constexpr int PlaneSlots = 21;
inline constexpr int PlaneSlot(int row, int shift) { return 7 * row + shift + 3; }
inline constexpr int ZeroSlot = 21, OnesSlot = 22, FirstValueSlot = 23;

// The byte masks of the cells each column function gives.
inline constexpr uint8_t ColumnMask[3] = {0x48, 0x25, 0x92};

// What an instruction computes from slots a, b and c (a the multiplexer's
// select, b what it takes where a is set, c elsewhere).
enum class Op : uint8_t {
  Mux,     // a ? b : c
  And,     // a & b        (c = 0)
  AndNot,  // ~a & c       (b = 0)
  Or,      // a | c        (b = 1)
  OrNot,   // ~a | b       (c = 1)
  Not,     // ~a           (b = 0, c = 1)
};

struct Instruction {
  Op op;
  uint16_t dst, a, b, c;
};

struct Program {
  std::vector<Instruction> code;
  uint16_t result[3] = {};  // the slot of each column function
  int slots = FirstValueSlot;
  int nodes = 0;  // BDD nodes of the three functions together
};

// Circuits of more nodes run slower than the lookups: the circuit bench's
// node sweep (tablife_bench --circuit-rounds) found AVX-512 circuits even
// with table-avx2 at about 420 nodes, AVX2 ones at about 150.
inline constexpr int NodeLimit = 400;
inline constexpr int SmallNodeLimit = 150;

// Whether a table can be compiled at all: entry 0 is 0 (a generation is then
// a function of the old grid alone) and no entry sets bits 3 to 7 (which
// would reach cells outside the window's middle three).
bool Compilable(const uint8_t* table);

// The circuit of `table`, or null when it is not compilable or its BDDs hold
// more than `limit` nodes. The last table asked for is remembered, so asking
// whether a kernel accepts a table and then making it compiles once.
std::shared_ptr<const Program> Compile(const uint8_t* table, int limit = NodeLimit);

}  // namespace tablife::circuit
