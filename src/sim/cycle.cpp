#include "core/avx2_region.h"  // at file scope, before any namespace

#include "sim/cycle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/cpu_features.h"
#include "core/world.h"

namespace tablife {

namespace {

constexpr size_t WorldBytes = size_t(WorldRows) * RowBytes;
constexpr size_t WorldWords = WorldBytes / 8;
static_assert(WorldWords % 4 == 0);

// Four lanes, each word mixed with a key that changes with its place, as in
// XXH3's accumulation: the world's 38 KB in well under a microsecond.
constexpr uint64_t LaneKey[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                                 0xD6E8FEB86659FD93ull};
constexpr uint64_t KeyStep = 0x27D4EB2F165667C5ull;

uint64_t Finish(const uint64_t acc[4]) {
  uint64_t h = WorldWords * 0x9FB21C651E98DF25ull;
  for (int k = 0; k < 4; ++k) h = (h ^ acc[k]) * 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 29);
}

uint64_t WorldHashPortable(const uint8_t* world) {
  uint64_t acc[4] = {1, 2, 3, 4};
  uint64_t key[4] = {LaneKey[0], LaneKey[1], LaneKey[2], LaneKey[3]};
  for (size_t i = 0; i < WorldWords; i += 4) {
    for (int k = 0; k < 4; ++k) {
      uint64_t w;
      std::memcpy(&w, world + 8 * (i + size_t(k)), 8);
      const uint64_t v = w ^ key[k];
      acc[k] += (v & 0xFFFFFFFFu) * (v >> 32) + w;
      key[k] += KeyStep;
    }
  }
  return Finish(acc);
}

}  // namespace

}  // namespace tablife

#if TABLIFE_AVX2_BUILD
TABLIFE_AVX2_BEGIN
namespace tablife {
namespace {

uint64_t WorldHashAvx2(const uint8_t* world) {
  __m256i acc = _mm256_set_epi64x(4, 3, 2, 1);
  __m256i key = _mm256_set_epi64x(static_cast<long long>(LaneKey[3]), static_cast<long long>(LaneKey[2]),
                                  static_cast<long long>(LaneKey[1]), static_cast<long long>(LaneKey[0]));
  const __m256i step = _mm256_set1_epi64x(static_cast<long long>(KeyStep));
  for (size_t i = 0; i < WorldWords; i += 4) {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(world + 8 * i));
    const __m256i v = _mm256_xor_si256(w, key);
    acc = _mm256_add_epi64(acc, _mm256_add_epi64(_mm256_mul_epu32(v, _mm256_srli_epi64(v, 32)), w));
    key = _mm256_add_epi64(key, step);
  }
  uint64_t lanes[4];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), acc);
  return Finish(lanes);
}

}  // namespace
}  // namespace tablife
TABLIFE_AVX2_END
#endif

namespace tablife {

uint64_t WorldHash(const uint8_t* plane) {
#if TABLIFE_AVX2_BUILD
  static const bool avx2 = CpuHas(CpuNeed::Avx2);
  if (avx2) return WorldHashAvx2(plane + RowBytes);
#endif
  return WorldHashPortable(plane + RowBytes);
}

namespace {

// Everything that makes an engine's next generations and what -o writes:
// the plane (rows 0 and 479 as the window shows them). The grid's world rows
// are the plane's, and its halo is renewed before every generation.
struct Snapshot {
  std::vector<uint8_t> plane;
  void Save(const Engine& engine) {
    plane.resize(PlaneBytes);
    engine.CopyPlane(plane.data());  // no publish: the kernel keeps what it knows
  }
  void Restore(Engine& engine) const {
    engine.Publish();
    std::memcpy(engine.Plane(), plane.data(), PlaneBytes);
    std::memcpy(engine.Grid(), plane.data(), PlaneBytes);
    RefreshHalo(engine.Grid());
  }
};

const uint8_t* World(const Engine& engine) { return engine.NewestWorld() + RowBytes; }

bool SameWorld(const Engine& a, const Engine& b) { return std::memcmp(World(a), World(b), WorldBytes) == 0; }

// The divisors of n, in ascending order.
std::vector<int64_t> Divisors(int64_t n) {
  std::vector<int64_t> low, high;
  for (int64_t d = 1; d <= n / d; ++d) {
    if (n % d != 0) continue;
    low.push_back(d);
    if (d != n / d) high.push_back(n / d);
  }
  low.insert(low.end(), high.rbegin(), high.rend());
  return low;
}

// The smallest r with r * r >= n, for n from 1 to 2^62.
int64_t CeilSqrt(int64_t n) {
  auto r = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
  while (r * r < n) ++r;
  while (r > 1 && (r - 1) * (r - 1) >= n) --r;
  return r;
}

class Search {
 public:
  Search(Engine& engine, int64_t limit, Stepper& stepper, Engine* ahead)
      : engine_(engine), limit_(limit), stepper_(stepper), spare_(ahead) {}

  CycleResult Run() {
    snapshots_.emplace_back(0, Snapshot{});
    snapshots_.back().second.Save(engine_);
    // Every period is at least 1: there is nothing to find within less.
    const int64_t period = limit_ < 1 ? 0 : FindPeriod();
    result_.periodGenerations = stepper_.Computed();
    if (period > 0 && period <= limit_) FindTransient(period);
    result_.interrupted = stepper_.Stopped();
    if (result_.interrupted) result_.found = false;
    result_.computed = stepper_.Computed();
    return result_;
  }

 private:
  struct Read {
    int64_t generation;
    uint64_t hash;
  };

  // Brings the engine to generation `g` (forward only); false once stopped.
  bool To(int64_t g) {
    generation_ += stepper_.Run(engine_, g - generation_);
    return generation_ == g;
  }

  // Hashes the world of this generation and logs it; a candidate period
  // when the same hash came before (the distance to its latest time), else 0.
  int64_t Look() {
    // The kernel's own rows: no publish, which costs more than the hash.
    const uint64_t hash = WorldHash(engine_.NewestWorld());
    reads_.push_back({generation_, hash});
    const auto [at, fresh] = latest_.try_emplace(hash, generation_);
    if (fresh) return 0;
    const int64_t distance = generation_ - at->second;
    at->second = generation_;
    return distance;
  }

  // The period, or 0 when there is none with transient + period within the
  // limit (or the search was stopped). Leaves cycleAt_ at a generation on
  // the cycle.
  int64_t FindPeriod() {
    int64_t reach = 256;
    for (;;) {
      // A round that starts at or past the limit, with a reach of the limit,
      // finds every cycle within it: its first world is on the cycle then.
      const bool last = generation_ >= limit_;
      if (last) reach = std::max(reach, limit_);
      // The giant step a multiple of 12 (of 60 from 60 on): the common short
      // periods (1 to 6, 10, 12, 15, 20, 30) then show as two giant steps in
      // a row that match, just after the transient.
      const int64_t root = CeilSqrt(reach);
      const int64_t unit = root >= 60 ? 60 : 12;
      const int64_t m = (root + unit - 1) / unit * unit;
      const int64_t giants = reach / m + (reach % m != 0);
      const int64_t start = generation_;
      snapshots_.emplace_back(start, Snapshot{});
      snapshots_.back().second.Save(engine_);
      // Each look is against every look before it, of this round and of
      // the rounds before.
      for (int64_t k = 0; k < m + giants; ++k) {
        const int64_t at = k < m ? start + k : start + m * (k - m + 1);
        if (at < generation_) continue;  // passed while a candidate was checked
        if (!To(at)) return 0;
        if (k >= m) {
          // The last few giant steps' worlds: where the transient's search
          // starts when it ends among them.
          recent_[recentNext_].first = generation_;
          recent_[recentNext_].second.Save(engine_);
          recentNext_ = (recentNext_ + 1) % recent_.size();
        }
        if (const int64_t candidate = Look(); candidate != 0) {
          if (const int64_t period = Confirm(candidate); period != 0) return period;
          if (stepper_.Stopped()) return 0;
        }
      }
      if (last) return 0;
      reach = std::min(reach * 2, int64_t(1) << 62);
    }
  }

  // The period when the world now comes back after a divisor of
  // `candidate` generations (the smallest such divisor), else 0: the hashes
  // matched by chance.
  int64_t Confirm(int64_t candidate) {
    const int64_t from = generation_;
    const std::vector<uint8_t> world(World(engine_), World(engine_) + WorldBytes);
    const uint64_t hash = WorldHash(engine_.NewestWorld());
    for (const int64_t d : Divisors(candidate)) {
      if (!To(from + d)) return 0;
      if (WorldHash(engine_.NewestWorld()) == hash && std::memcmp(World(engine_), world.data(), WorldBytes) == 0) {
        cycleAt_ = from;
        return d;
      }
    }
    return 0;
  }

  // A generation the transient is known not to be below: two looks a
  // multiple of `period` apart whose hashes differ saw different worlds, so
  // the earlier one came before the cycle.
  int64_t TransientAtLeast(int64_t period) const {
    std::unordered_map<int64_t, uint64_t> lastHash;  // a class of generations modulo the period: its latest hash
    std::unordered_map<int64_t, bool> settled;
    int64_t bound = 0;
    for (auto read = reads_.rbegin(); read != reads_.rend(); ++read) {
      const int64_t residue = read->generation % period;
      const auto [at, fresh] = lastHash.try_emplace(residue, read->hash);
      if (fresh || at->second == read->hash || settled[residue]) continue;
      settled[residue] = true;
      bound = std::max(bound, read->generation + 1);
    }
    return bound;
  }

  // The first generation T (at most cycleAt_, on the cycle) whose world
  // comes back after `period`: from the latest saved world known to come
  // before T, a second engine runs `period` generations ahead; the two are
  // compared every `interval` generations, and over the last interval
  // generation by generation.
  void FindTransient(int64_t period) {
    std::unique_ptr<Engine> made;
    if (!spare_) {
      made = std::make_unique<Engine>();
      std::memcpy(made->Table(), engine_.Table(), RuleTableSize);
      if (!made->ChooseKernel(engine_.ActiveKernel().Name())) return;  // the variant ran a moment ago
    }
    Engine& ahead = spare_ ? *spare_ : *made;
    const int64_t atLeast = TransientAtLeast(period);
    const std::pair<int64_t, Snapshot>* from = &snapshots_.front();
    for (const auto& saved : snapshots_)
      if (saved.first <= atLeast && saved.first > from->first) from = &saved;
    for (const auto& saved : recent_)
      if (!saved.second.plane.empty() && saved.first <= atLeast && saved.first > from->first) from = &saved;
    int64_t t = from->first;
    result_.transientFrom = t;
    from->second.Restore(engine_);
    from->second.Restore(ahead);
    if (stepper_.Run(ahead, period) != period) return;
    const int64_t bound = std::min(cycleAt_, limit_ - period);
    if (bound < t) return;  // the transient lies beyond the limit
    const int64_t interval =
        std::clamp<int64_t>(int64_t(1) << (63 - __builtin_clzll(uint64_t(CeilSqrt(bound - t + 1)))), 64, 65536);
    Snapshot before, beforeAhead;
    int64_t checked = t;
    while (!SameWorld(engine_, ahead)) {
      if (t >= bound) return;  // beyond the limit
      before.Save(engine_);
      beforeAhead.Save(ahead);
      checked = t;
      const int64_t step = std::min(interval, bound - t);
      if (stepper_.Run(engine_, step) != step || stepper_.Run(ahead, step) != step) return;
      t += step;
    }
    if (t > checked) {
      before.Restore(engine_);
      beforeAhead.Restore(ahead);
      t = checked;
      do {
        if (stepper_.Run(engine_, 1) != 1 || stepper_.Run(ahead, 1) != 1) return;
        ++t;
      } while (!SameWorld(engine_, ahead));
    }
    result_.found = true;
    result_.transient = t;
    result_.period = period;
  }

  Engine& engine_;
  const int64_t limit_;
  Stepper& stepper_;
  Engine* spare_;  // the caller's second engine, or null
  CycleResult result_;
  std::vector<Read> reads_;
  std::unordered_map<uint64_t, int64_t> latest_;  // the latest look of each hash
  std::vector<std::pair<int64_t, Snapshot>> snapshots_;  // generation 0 and each round's first world
  std::array<std::pair<int64_t, Snapshot>, 4> recent_{};
  size_t recentNext_ = 0;
  int64_t generation_ = 0;  // of engine_, during the period search
  int64_t cycleAt_ = 0;
};

}  // namespace

CycleResult FindCycle(Engine& engine, int64_t limit, Stepper& stepper, Engine* ahead) {
  return Search(engine, limit, stepper, ahead).Run();
}

}  // namespace tablife
