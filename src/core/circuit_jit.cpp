#include "core/circuit_jit.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "core/cpu_features.h"
#include "core/world.h"

#if defined(__x86_64__) && __has_include(<xbyak/xbyak.h>)
#define TABLIFE_CIRCUIT_JIT 1
#include <xbyak/xbyak.h>
#include <xbyak/xbyak_util.h>
#else
#define TABLIFE_CIRCUIT_JIT 0
#endif

namespace tablife::circuit {

#if TABLIFE_CIRCUIT_JIT

namespace {

// The memory the code works in, 64-byte blocks (an AVX2 vector uses the
// first half of each): the byte-swap control, the masks of the three
// columns, the planes, then the homes of spilled values.
constexpr int SwapBlock = 0, Mask1Block = 1, Mask2Block = 2, Mask3Block = 3, FirstPlaneBlock = 4;
constexpr int FirstHomeBlock = FirstPlaneBlock + PlaneSlots;

// AVX-512: zmm29 to zmm31 hold the masks of columns 1 and 2 and the swap
// control, the others values. AVX2: ymm14 all ones, ymm15 the swap control.
constexpr int Mask1Reg = 29, Mask2Reg = 30, SwapReg = 31;
constexpr int OnesReg2 = 14, SwapReg2 = 15;

bool Eval(Op op, bool a, bool b, bool c) {
  switch (op) {
    case Op::Mux: return a ? b : c;
    case Op::And: return a && b;
    case Op::AndNot: return !a && c;
    case Op::Or: return a || c;
    case Op::OrNot: return !a || b;
    case Op::Not: return !a;
  }
  return false;
}

class Generator : public Xbyak::CodeGenerator {
 public:
  // wide: AVX-512 (64-byte vectors), else AVX2 (32-byte ones).
  Generator(const Program& p, bool wide, bool vbmi2)
      : Xbyak::CodeGenerator(8192 + 128 * (p.code.size() + PlaneSlots)),
        p_(p),
        wide_(wide),
        vbmi2_(vbmi2),
        registers_(wide ? 29 : 14) {
    Translate();
    PinPlanes();
    Emit();
  }
  int blocks() const { return FirstHomeBlock + homes_; }

 private:
  // An operand: a plane or constant slot, or the value of an instruction.
  struct Operand {
    bool isValue;
    int id;  // the slot, or the instruction whose value it is
  };
  struct Value {
    int reg = -1, home = -1;
    std::vector<int> uses;  // instruction indices, ascending; code.size() for a result
  };

  // The program's slots, reused by its instructions, as single values.
  void Translate() {
    std::vector<int> valueOf(size_t(p_.slots), -1);
    values_.resize(p_.code.size());
    auto operand = [&](int slot, int k) -> Operand {
      if (slot < FirstValueSlot) return {false, slot};
      const int v = valueOf[size_t(slot)];
      values_[size_t(v)].uses.push_back(k);
      return {true, v};
    };
    for (size_t k = 0; k < p_.code.size(); ++k) {
      const circuit::Instruction& ins = p_.code[k];
      ops_.push_back(std::array<Operand, 3>{{operand(ins.a, int(k)), operand(ins.b, int(k)), operand(ins.c, int(k))}});
      valueOf[ins.dst] = int(k);
    }
    for (int c = 0; c < 3; ++c) results_[c] = operand(p_.result[c], int(p_.code.size()));
  }

  Xbyak::Address Block(int block) { return ptr[r9 + 64 * block]; }
  // Vector register r of the width in use.
  Xbyak::Xmm Z(int r) const { return wide_ ? Xbyak::Xmm(Xbyak::Zmm(r)) : Xbyak::Xmm(Xbyak::Ymm(r)); }
  // Moves between registers and the working memory (aligned) or the grid.
  void MoveA(const Xbyak::Xmm& to, const Xbyak::Operand& from) {
    if (wide_)
      vmovdqa64(to, from);
    else
      vmovdqa(to, from);
  }
  void MoveA(const Xbyak::Address& to, const Xbyak::Xmm& from) {
    if (wide_)
      vmovdqa64(to, from);
    else
      vmovdqa(to, from);
  }
  void LoadU(const Xbyak::Xmm& to, const Xbyak::Address& from) {
    if (wide_)
      vmovdqu64(to, from);
    else
      vmovdqu(to, from);
  }
  void StoreU(const Xbyak::Address& to, const Xbyak::Xmm& from) {
    if (wide_)
      vmovdqu64(to, from);
    else
      vmovdqu(to, from);
  }

  int NextUse(int v, int after) const {
    const std::vector<int>& u = values_[size_t(v)].uses;
    auto it = std::upper_bound(u.begin(), u.end(), after);
    return it == u.end() ? 1 << 30 : *it;
  }
  bool LastUse(int v, int k) const { return values_[size_t(v)].uses.back() == k; }

  // A free register, the one whose value is needed last spilled if none is;
  // the values of `pinned` stay.
  int Allocate(int k, const std::vector<int>& pinned) {
    if (!free_.empty()) {
      const int r = free_.back();
      free_.pop_back();
      return r;
    }
    int victim = -1, farthest = -1;
    for (int r = 0; r < pool_; ++r) {
      const int v = holder_[size_t(r)];
      if (v < 0 || std::find(pinned.begin(), pinned.end(), v) != pinned.end()) continue;
      const int next = NextUse(v, k - 1);
      if (next > farthest) {
        farthest = next;
        victim = v;
      }
    }
    Value& x = values_[size_t(victim)];
    if (x.home < 0) {
      x.home = homes_++;
      MoveA(Block(FirstHomeBlock + x.home), Z(x.reg));
    }
    const int r = x.reg;
    x.reg = -1;
    holder_[size_t(r)] = -1;
    return r;
  }
  void Hold(int r, int v) {
    holder_[size_t(r)] = v;
    values_[size_t(v)].reg = r;
  }
  void Release(int v) {
    Value& x = values_[size_t(v)];
    if (x.reg >= 0) {
      holder_[size_t(x.reg)] = -1;
      free_.push_back(x.reg);
      x.reg = -1;
    }
  }
  // Where an operand is now: a register, or memory.
  int RegOf(const Operand& o) const {
    if (o.isValue) return values_[size_t(o.id)].reg;
    return o.id < PlaneSlots ? planeReg_[o.id] : -1;
  }
  bool InRegister(const Operand& o) const { return RegOf(o) >= 0; }

  // With AVX-512 the planes read most stay in registers of their own for the
  // whole vector, as many as the values leave free (the program's slots say
  // how many values are alive at most); the others are read from memory.
  void PinPlanes() {
    std::fill(std::begin(planeReg_), std::end(planeReg_), -1);
    int uses[PlaneSlots] = {};
    for (const auto& o : ops_)
      for (const Operand& x : o)
        if (!x.isValue && x.id < PlaneSlots) ++uses[x.id];
    std::vector<int> planes;
    for (int i = 0; i < PlaneSlots; ++i)
      if (uses[i]) planes.push_back(i);
    std::stable_sort(planes.begin(), planes.end(), [&](int x, int y) { return uses[x] > uses[y]; });
    const int alive = p_.slots - FirstValueSlot;
    const int pinned = wide_ ? std::clamp(registers_ - alive - 3, 0, int(planes.size())) : 0;
    for (int i = 0; i < pinned; ++i) planeReg_[planes[size_t(i)]] = registers_ - 1 - i;
    pool_ = registers_ - pinned;
  }
  Xbyak::Address Memory(const Operand& o) {
    return o.isValue ? Block(FirstHomeBlock + values_[size_t(o.id)].home) : Block(FirstPlaneBlock + o.id);
  }
  // The value of a value operand in a register (loaded from its home if it
  // was spilled).
  int Load(const Operand& o, int k, const std::vector<int>& pinned) {
    Value& x = values_[size_t(o.id)];
    if (x.reg >= 0) return x.reg;
    const int r = Allocate(k, pinned);
    MoveA(Z(r), Memory(o));
    Hold(r, o.id);
    return r;
  }
  // `emit` with the operand as a register or as memory, where it is.
  template <class F>
  void On(const Operand& o, F emit) {
    if (InRegister(o))
      emit(Z(RegOf(o)));
    else
      emit(Memory(o));
  }
  // Whether the operand is a value read for the last time at k.
  bool Dies(const Operand& o, int k) const { return o.isValue && LastUse(o.id, k); }

  void EmitInstruction(int k) {
    if (wide_)
      EmitTernlog(k);
    else
      EmitAvx2(k);
  }

  // The operands read for the last time give their registers back, but for
  // the one whose register now holds the result.
  void Finish(int k, int dst) {
    for (const Operand& o : ops_[size_t(k)])
      if (Dies(o, k)) {
        Value& x = values_[size_t(o.id)];
        if (x.reg == dst) {
          holder_[size_t(dst)] = -1;
          x.reg = -1;
        } else {
          Release(o.id);
        }
      }
    Hold(dst, k);
  }

  // AVX2: a ? b : c as c ^ ((b ^ c) & a), the others in one or two
  // operations; a (a plane) and one more operand from memory.
  void EmitAvx2(int k) {
    const Op op = p_.code[size_t(k)].op;
    const Operand* in = ops_[size_t(k)].data();
    const Operand &b = in[1], &c = in[2];
    std::vector<int> pinned;
    for (int i = 0; i < 3; ++i)
      if (in[i].isValue) pinned.push_back(in[i].id);
    const Xbyak::Address plane = Memory(in[0]);
    // `x` (b for And, c for Or) combined with the plane by `apply`: in x's
    // register when x dies there.
    auto withPlane = [&](const Operand& x, auto apply) {
      int d;
      if (InRegister(x) && Dies(x, k)) {
        d = values_[size_t(x.id)].reg;
        apply(Z(d), Z(d), plane);
      } else if (InRegister(x)) {
        d = Allocate(k, pinned);
        apply(Z(d), Z(values_[size_t(x.id)].reg), plane);
      } else {
        d = Allocate(k, pinned);
        MoveA(Z(d), plane);
        apply(Z(d), Z(d), Memory(x));
      }
      return d;
    };
    int d = -1;
    switch (op) {
      case Op::Mux: {
        if (InRegister(b) && Dies(b, k)) {
          d = values_[size_t(b.id)].reg;
          On(c, [&](const auto& x) { vpxor(Z(d), Z(d), x); });
        } else {
          d = Allocate(k, pinned);
          if (InRegister(b)) {
            On(c, [&](const auto& x) { vpxor(Z(d), Z(values_[size_t(b.id)].reg), x); });
          } else if (InRegister(c)) {
            vpxor(Z(d), Z(values_[size_t(c.id)].reg), Memory(b));
          } else {
            MoveA(Z(d), Memory(b));
            vpxor(Z(d), Z(d), Memory(c));
          }
        }
        vpand(Z(d), Z(d), plane);
        On(c, [&](const auto& x) { vpxor(Z(d), Z(d), x); });
        break;
      }
      case Op::And:
        d = withPlane(b, [&](const Xbyak::Xmm& x, const Xbyak::Xmm& y, const Xbyak::Operand& z) { vpand(x, y, z); });
        break;
      case Op::Or:
        d = withPlane(c, [&](const Xbyak::Xmm& x, const Xbyak::Xmm& y, const Xbyak::Operand& z) { vpor(x, y, z); });
        break;
      case Op::AndNot:  // ~a & c
        d = Allocate(k, pinned);
        MoveA(Z(d), plane);
        On(c, [&](const auto& x) { vpandn(Z(d), Z(d), x); });
        break;
      case Op::OrNot:  // ~a | b = ~(a & ~b)
        d = Allocate(k, pinned);
        if (InRegister(b)) {
          vpandn(Z(d), Z(values_[size_t(b.id)].reg), plane);
        } else {
          MoveA(Z(d), Memory(b));
          vpandn(Z(d), Z(d), plane);
        }
        vpxor(Z(d), Z(d), Z(OnesReg2));
        break;
      case Op::Not:
        d = Allocate(k, pinned);
        vpxor(Z(d), Z(OnesReg2), plane);
        break;
    }
    Finish(k, d);
  }

  // AVX-512: every instruction one vpternlogq.
  void EmitTernlog(int k) {
    const Op op = p_.code[size_t(k)].op;
    const Operand* in = ops_[size_t(k)].data();
    // The operands that are not constants, each once.
    std::vector<int> real;  // indices 0..2 into `in`
    std::vector<int> pinned;
    for (int i = 0; i < 3; ++i) {
      if (!in[i].isValue && (in[i].id == ZeroSlot || in[i].id == OnesSlot)) continue;
      real.push_back(i);
      if (in[i].isValue) pinned.push_back(in[i].id);
    }
    // A: the register that becomes the result. A value that dies here and is
    // in a register lends its own; otherwise a new register takes a copy of
    // one operand.
    int aPos = -1, dst = -1;
    for (int i : real)
      if (in[i].isValue && InRegister(in[i]) && LastUse(in[i].id, k)) {
        aPos = i;
        dst = values_[size_t(in[i].id)].reg;
        break;
      }
    if (aPos < 0) {
      dst = Allocate(k, pinned);
      for (int i : real)
        if (InRegister(in[i])) aPos = i;
      if (aPos < 0) aPos = real.empty() ? -1 : real.front();
      if (aPos >= 0) {
        if (InRegister(in[aPos]))
          MoveA(Z(dst), Z(RegOf(in[aPos])));
        else
          MoveA(Z(dst), Memory(in[aPos]));
      }
    }
    // B in a register, C in a register or memory.
    std::vector<int> rest;
    for (int i : real)
      if (i != aPos) rest.push_back(i);
    int bPos = -1, cPos = -1;
    if (rest.size() == 2) {
      bPos = InRegister(in[rest[1]]) ? rest[1] : rest[0];
      cPos = bPos == rest[0] ? rest[1] : rest[0];
    } else if (rest.size() == 1) {
      cPos = rest[0];
    }
    int bReg = dst;
    if (bPos >= 0) {
      if (in[bPos].isValue) {
        bReg = Load(in[bPos], k, pinned);
      } else if (InRegister(in[bPos])) {
        bReg = RegOf(in[bPos]);
      } else {
        // A plane as B: through a register of the moment.
        bReg = Allocate(k, pinned);
        MoveA(Z(bReg), Memory(in[bPos]));
        free_.push_back(bReg);  // free again once this instruction is written
      }
    }
    unsigned imm = 0;
    for (unsigned t = 0; t < 8; ++t) {
      bool v[3];
      for (int i = 0; i < 3; ++i) {
        if (i == aPos) v[i] = t >> 2 & 1;
        else if (i == bPos) v[i] = t >> 1 & 1;
        else if (i == cPos) v[i] = t & 1;
        else v[i] = in[i].id == OnesSlot;  // a constant
      }
      if (Eval(op, v[0], v[1], v[2])) imm |= 1u << t;
    }
    if (cPos >= 0 && InRegister(in[cPos]))
      vpternlogq(Z(dst), Z(bReg), Z(RegOf(in[cPos])), uint8_t(imm));
    else if (cPos >= 0)
      vpternlogq(Z(dst), Z(bReg), Memory(in[cPos]), uint8_t(imm));
    else
      vpternlogq(Z(dst), Z(bReg), Z(bReg), uint8_t(imm));
    Finish(k, dst);
  }

  // A result in a register of its own.
  int Materialize(const Operand& o, int k, const std::vector<int>& pinned) {
    if (o.isValue) return Load(o, k, pinned);
    if (InRegister(o)) return RegOf(o);  // a plane of its own register: only read
    const int r = Allocate(k, pinned);
    if (o.id == ZeroSlot && wide_)
      vpxorq(Z(r), Z(r), Z(r));
    else if (o.id == ZeroSlot)
      vpxor(Z(r), Z(r), Z(r));
    else if (o.id == OnesSlot && wide_)
      vpternlogq(Z(r), Z(r), Z(r), 0xFF);
    else if (o.id == OnesSlot)
      vpcmpeqd(Z(r), Z(r), Z(r));
    else
      MoveA(Z(r), Memory(o));
    return r;
  }

  void Planes() {
    bool used[PlaneSlots] = {};
    for (const auto& o : ops_)
      for (const Operand& x : o)
        if (!x.isValue && x.id < PlaneSlots) used[x.id] = true;
    for (const Operand& x : results_)
      if (!x.isValue && x.id < PlaneSlots) used[x.id] = true;
    for (int row = 0; row < 3; ++row) {
      bool left = false, right = false, any = false;
      for (int d = -3; d <= 3; ++d)
        if (used[PlaneSlot(row, d)]) {
          any = true;
          left |= d < 0;
          right |= d > 0;
        }
      if (!any) continue;
      const int disp = (row - 1) * RowBytes;
      const Xbyak::Xmm w = Z(0), before = Z(1), after = Z(2), u3 = Z(3), u = Z(4);
      const Xbyak::Xmm swap = Z(wide_ ? SwapReg : SwapReg2);
      LoadU(w, ptr[r11 + disp]);
      vpshufb(w, w, swap);
      if (left) {
        LoadU(before, ptr[r11 + disp - 8]);
        vpshufb(before, before, swap);
      }
      if (right) {
        LoadU(after, ptr[r11 + disp + 8]);
        vpshufb(after, after, swap);
      }
      for (int d = -3; d <= 3; ++d) {
        const int slot = PlaneSlot(row, d);
        if (!used[slot]) continue;
        const Xbyak::Address home = Block(FirstPlaneBlock + slot);
        const int own = planeReg_[slot];
        if (d == 0) {
          if (own >= 0)
            MoveA(Z(own), w);
          else
            MoveA(home, w);
          continue;
        }
        const Xbyak::Xmm t = own >= 0 ? Z(own) : u3;
        if (wide_ && vbmi2_) {
          if (d > 0)
            vpshldq(t, w, after, uint8_t(d));
          else
            vpshrdq(t, w, before, uint8_t(-d));
        } else if (d > 0) {
          vpsllq(t, w, uint8_t(d));
          vpsrlq(u, after, uint8_t(64 - d));
          vpor(t, t, u);
        } else {
          vpsrlq(t, w, uint8_t(-d));
          vpsllq(u, before, uint8_t(64 + d));
          vpor(t, t, u);
        }
        if (own < 0) MoveA(home, t);
      }
    }
  }

  // rdi: in, rsi: out, rdx: diff (or null), rcx: offsets, r8: count,
  // r9: the working memory.
  // rdi: in, rsi: out, rdx: diff (or null), rcx: offsets, r8: count,
  // r9: the working memory.
  void Emit() {
    Xbyak::Label loop, noDiff, done;
    test(r8, r8);
    jz(done, T_NEAR);
    if (wide_) {
      vmovdqa64(Z(SwapReg), Block(SwapBlock));
      vmovdqa64(Z(Mask1Reg), Block(Mask1Block));
      vmovdqa64(Z(Mask2Reg), Block(Mask2Block));
    } else {
      vmovdqa(Z(SwapReg2), Block(SwapBlock));
      vpcmpeqd(Z(OnesReg2), Z(OnesReg2), Z(OnesReg2));
    }
    xor_(r10, r10);
    L(loop);
    movsxd(rax, dword[rcx + r10 * 4]);
    lea(r11, ptr[rdi + rax]);
    Planes();
    holder_.assign(size_t(registers_), -1);
    free_.clear();
    for (int r = pool_ - 1; r >= 0; --r) free_.push_back(r);
    for (int k = 0; k < int(p_.code.size()); ++k) EmitInstruction(k);
    // The blend: each column's bits where its mask is set.
    const int end = int(p_.code.size());
    std::vector<int> pinned;
    for (const Operand& x : results_)
      if (x.isValue) pinned.push_back(x.id);
    int f[3];
    for (int c = 0; c < 3; ++c) {
      f[c] = Materialize(results_[c], end, pinned);
      if (results_[c].isValue) {
        // A result used twice (two columns with one function) is copied.
        for (int e = 0; e < c; ++e)
          if (f[e] == f[c]) {
            const int r = Allocate(end, pinned);
            MoveA(Z(r), Z(f[c]));
            f[c] = r;
          }
      }
    }
    const int t = Allocate(end, pinned), res = Allocate(end, pinned);
    if (wide_) {
      // Column 1 where its mask is set, else column 2 where its mask is, else
      // column 3.
      vmovdqa64(Z(t), Z(Mask2Reg));
      vpternlogq(Z(t), Z(f[1]), Z(f[2]), 0xCA);
      vmovdqa64(Z(res), Z(Mask1Reg));
      vpternlogq(Z(res), Z(f[0]), Z(t), 0xCA);
      vpshufb(Z(res), Z(res), Z(SwapReg));
    } else {
      vpand(Z(res), Z(f[0]), Block(Mask1Block));
      vpand(Z(t), Z(f[1]), Block(Mask2Block));
      vpor(Z(res), Z(res), Z(t));
      vpand(Z(t), Z(f[2]), Block(Mask3Block));
      vpor(Z(res), Z(res), Z(t));
      vpshufb(Z(res), Z(res), Z(SwapReg2));
    }
    test(rdx, rdx);
    jz(noDiff, T_NEAR);
    LoadU(Z(t), ptr[rsi + rax]);
    if (wide_) {
      vpternlogq(Z(t), Z(res), ptr[rdx + rax], 0xBE);  // diff | (old ^ new)
    } else {
      vpxor(Z(t), Z(t), Z(res));
      vpor(Z(t), Z(t), ptr[rdx + rax]);
    }
    StoreU(ptr[rdx + rax], Z(t));
    L(noDiff);
    StoreU(ptr[rsi + rax], Z(res));
    inc(r10);
    cmp(r10, r8);
    jb(loop, T_NEAR);
    L(done);
    vzeroupper();
    ret();
  }

  const Program& p_;
  bool wide_, vbmi2_;
  int registers_;
  int pool_ = 0;                    // registers 0 to pool_ - 1 hold values
  int planeReg_[PlaneSlots] = {};  // a plane's own register, or -1
  std::vector<std::array<Operand, 3>> ops_;
  Operand results_[3] = {};
  std::vector<Value> values_;
  std::vector<int> holder_;  // the value each register holds, or -1
  std::vector<int> free_;
  int homes_ = 0;
};

class CodeJit final : public Jit {
 public:
  CodeJit(const Program& program, bool wide, bool vbmi2) : code_(program, wide, vbmi2) {
    code_.setProtectModeRE();
    fn_ = code_.getCode<Fn>();
  }
  size_t WorkBytes() const override { return size_t(code_.blocks()) * 64; }
  void PrepareWork(uint8_t* work) const override {
    std::memset(work, 0, WorkBytes());
    for (int q = 0; q < 8; ++q)
      for (int i = 0; i < 8; ++i) work[SwapBlock * 64 + 8 * q + i] = uint8_t(8 * (q & 1) + 7 - i);
    std::memset(work + Mask1Block * 64, ColumnMask[0], 64);
    std::memset(work + Mask2Block * 64, ColumnMask[1], 64);
    std::memset(work + Mask3Block * 64, ColumnMask[2], 64);
  }
  void Run(const uint8_t* in, uint8_t* out, uint8_t* diff, const int32_t* offsets, int count,
           uint8_t* work) const override {
    fn_(in, out, diff, offsets, int64_t(count), work);
  }

 private:
  using Fn = void (*)(const uint8_t*, uint8_t*, uint8_t*, const int32_t*, int64_t, uint8_t*);
  Generator code_;
  Fn fn_ = nullptr;
};

std::shared_ptr<const Jit> MakeJit(const std::shared_ptr<const Program>& program, CpuNeed need) {
  if (!CpuHas(need)) return nullptr;
  const bool wide = need == CpuNeed::Avx512;
  // The last program's code for each width (the program held, so that its
  // address names it).
  static std::mutex mutex;
  static std::shared_ptr<const Program> lastProgram[2];
  static std::shared_ptr<const Jit> lastCode[2];
  std::lock_guard lock(mutex);
  if (lastProgram[wide] == program) return lastCode[wide];
  std::shared_ptr<const Jit> code;
  try {
    const bool vbmi2 = wide && Xbyak::util::Cpu().has(Xbyak::util::Cpu::tAVX512_VBMI2);
    code = std::make_shared<CodeJit>(*program, wide, vbmi2);
  } catch (const std::exception&) {
    // No executable memory: the interpreter runs it.
  }
  lastProgram[wide] = program;
  lastCode[wide] = code;
  return code;
}

}  // namespace

std::shared_ptr<const Jit> MakeAvx512Jit(const std::shared_ptr<const Program>& program) {
  return MakeJit(program, CpuNeed::Avx512);
}
std::shared_ptr<const Jit> MakeAvx2Jit(const std::shared_ptr<const Program>& program) {
  return MakeJit(program, CpuNeed::Avx2);
}

#else

std::shared_ptr<const Jit> MakeAvx512Jit(const std::shared_ptr<const Program>&) { return nullptr; }
std::shared_ptr<const Jit> MakeAvx2Jit(const std::shared_ptr<const Program>&) { return nullptr; }

#endif

}  // namespace tablife::circuit
