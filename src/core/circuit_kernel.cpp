#include "core/circuit_kernel.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/tiled_kernel.h"
#include "core/world.h"

namespace tablife {

namespace {

struct FreeAligned {
  void operator()(void* p) const { ::operator delete(p, std::align_val_t(64)); }
};

class CircuitKernel final : public TiledKernel {
 public:
  CircuitKernel(const char* name, std::shared_ptr<const circuit::Program> program,
                const circuit::Evaluator& evaluator, bool machineCode)
      : name_(name), program_(std::move(program)), evaluator_(evaluator) {
    if (machineCode && evaluator_.jit) jit_ = evaluator_.jit(program_);
    const size_t bytes = jit_ ? jit_->WorkBytes()
                              : size_t(program_->slots) * size_t(evaluator_.batch) * size_t(evaluator_.vectorBytes);
    values_.reset(::operator new(bytes, std::align_val_t(64)));
    if (jit_) jit_->PrepareWork(static_cast<uint8_t*>(values_.get()));
    // Rows 1 to 478 as one run of vectors; the last may reach into row 479,
    // whose bytes are the halo's and are renewed before they are read.
    for (int o = FirstWorldRow * RowBytes; o < (LastWorldRow + 1) * RowBytes; o += evaluator_.vectorBytes)
      whole_.push_back(o);
    std::memset(diff_.bytes, 0, sizeof diff_.bytes);
  }
  const char* Name() const override { return name_; }

 private:
  void Run(const uint8_t* in, uint8_t* out, uint8_t* diff, const std::vector<int32_t>& offsets) {
    if (jit_)
      jit_->Run(in, out, diff, offsets.data(), int(offsets.size()), static_cast<uint8_t*>(values_.get()));
    else
      evaluator_.evaluate(*program_, in, out, diff, offsets.data(), int(offsets.size()), values_.get());
  }

  void ComputeAll(const uint8_t* in, uint8_t* out) override { Run(in, out, nullptr, whole_); }

  // Each row of a tile is covered by vectors from the tile's first byte on;
  // a vector reaching past the tile writes the next generation of the bytes
  // there too. Those bytes are either computed anyway or in tiles whose next
  // generation is what `out` holds already (tiled_kernel.h), so they are left
  // as they were and their change is 0.
  void ComputeTiles(const uint8_t* in, uint8_t* out, const TileSet& which, TileChanges& changes) override {
    offsets_.clear();
    uint64_t blocks = 0;
    for (uint64_t s : which.strip) blocks |= s;
    for (uint64_t set = blocks; set; set &= set - 1) {
      const int block = __builtin_ctzll(set);
      int begin = RowBytes, end = 0;
      for (int s = 0; s < TileStrips; ++s)
        if (which.strip[s] >> block & 1) {
          begin = std::min(begin, TileStripBegin[s]);
          end = std::max(end, TileStripBegin[s + 1]);
        }
      for (int r = BlockFirstRow(block); r <= BlockLastRow(block); ++r)
        for (int b = begin; b < end; b += evaluator_.vectorBytes) {
          // Strips 0 and 2 alone skip strip 1.
          if (b >= TileStripBegin[1] && b < TileStripBegin[2] && !(which.strip[1] >> block & 1) &&
              b + evaluator_.vectorBytes <= TileStripBegin[2])
            continue;
          offsets_.push_back(r * RowBytes + b);
        }
    }
    Run(in, out, diff_.Row0(), offsets_);
    Collect(which, changes);
  }

  void ComputeAllTracked(const uint8_t* in, uint8_t* out, TileChanges& changes) override {
    Run(in, out, diff_.Row0(), whole_);
    TileSet all;
    for (uint64_t& s : all.strip) s = AllBlocks;
    Collect(all, changes);
  }

  // The changes of the tiles of `which` from the diff rows, which are cleared
  // for the next time (bytes outside those tiles got no change).
  void Collect(const TileSet& which, TileChanges& changes) {
    for (int s = 0; s < TileStrips; ++s)
      for (uint64_t set = which.strip[s]; set; set &= set - 1) {
        const int block = __builtin_ctzll(set);
        uint64_t any = 0;
        unsigned first = 0, last = 0;
        for (int r = BlockFirstRow(block); r <= BlockLastRow(block); ++r) {
          uint8_t* row = diff_.Row0() + r * RowBytes;
          first |= row[TileStripBegin[s]];
          last |= row[TileStripBegin[s + 1] - 1];
          for (int b = TileStripBegin[s]; b < TileStripBegin[s + 1]; b += 8) {
            uint64_t w;
            std::memcpy(&w, row + b, 8);
            any |= w;
          }
          std::memset(row + TileStripBegin[s], 0, size_t(TileStripBegin[s + 1] - TileStripBegin[s]));
        }
        changes.any.strip[s] |= uint64_t(any != 0) << block;
        changes.first.strip[s] |= uint64_t(first != 0) << block;
        changes.last.strip[s] |= uint64_t(last != 0) << block;
      }
  }

  const char* name_;
  std::shared_ptr<const circuit::Program> program_;
  const circuit::Evaluator& evaluator_;
  std::shared_ptr<const circuit::Jit> jit_;
  // The interpreter's slots, or the machine code's working memory.
  std::unique_ptr<void, FreeAligned> values_;
  std::vector<int32_t> whole_, offsets_;
  GridStorage diff_;  // the changes of the vectors computed, by offset
};

}  // namespace

std::unique_ptr<Kernel> MakeCircuitKernel(const char* name, const uint8_t* table, const circuit::Evaluator& evaluator,
                                          int limit, bool machineCode) {
  std::shared_ptr<const circuit::Program> program = circuit::Compile(table, limit);
  if (!program) return nullptr;
  return std::make_unique<CircuitKernel>(name, std::move(program), evaluator, machineCode);
}

}  // namespace tablife
