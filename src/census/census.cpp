#include "census/census.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <numeric>

#include "census/apgcode.h"
#include "core/splitmix.h"
#include "core/world.h"
#include "patterns/random_soup.h"
#include "sim/cycle.h"
#include "sim/headless_run.h"

namespace tablife {

bool ParseSoupKind(const std::string& text, SoupKind* kind, std::string* error) {
  const size_t colon = text.find(':');
  const std::string shape = text.substr(0, colon);
  const auto bad = [&](const std::string& why) {
    *error = "--soup " + text + ": " + why + "; write 16x16:DENSITY or world:DENSITY, e.g. 16x16:0.5";
    return false;
  };
  if (shape != "16x16" && shape != "world") return bad("no such soup");
  if (colon == std::string::npos) return bad("no density");
  const std::string density = text.substr(colon + 1);
  if (density.empty() || density.find_first_not_of("0123456789.") != std::string::npos ||
      std::count(density.begin(), density.end(), '.') > 1 || density == ".") {
    return bad("the density is not a decimal number");
  }
  const double value = std::strtod(density.c_str(), nullptr);
  if (!(value > 0 && value <= 1)) return bad("the density is not above 0 and at most 1");
  kind->wholeWorld = shape == "world";
  kind->density = value;
  kind->text = text;
  return true;
}

namespace {

uint64_t DigestSeed(const std::string& name) {
  const Sha256Digest digest = Sha256(name);
  uint64_t seed = 0;
  for (int i = 0; i < 8; ++i) seed = (seed << 8) | digest[size_t(i)];
  return seed;
}

}  // namespace

Plane MakeSoup(const SoupKind& kind, const std::string& name) {
  if (kind.wholeWorld) return RandomPlane(kind.density, DigestSeed(name), /*allowHalo=*/false);
  CellImage image = HashedSoupImage(name);
  if (kind.density != 0.5) {
    SplitMix random(DigestSeed(name));
    for (uint8_t& cell : image.cells) cell = double(random.Next() >> 11) * 0x1.0p-53 < kind.density;
  }
  Plane plane;
  std::string error;
  PlaceImage(image, Placement{}, &plane, &error);  // 16 x 16 at Golly's (-8, -8) always fits
  return plane;
}

std::string CensusRefusal(const uint8_t* table) {
  if (table[0] & 7) return "the table gives births from nothing (entry 0 is " + std::to_string(table[0]) + ")";
  return "";
}

CensusRule::CensusRule(const uint8_t* table) : local_(table), symmetries_(RuleSymmetries(local_)) {}

std::string CensusRule::SymmetryText() const { return SymmetryNames(symmetries_, local_.Uniform()); }

std::string CensusRule::Name(const std::vector<Cells>& phases, bool spaceship) const {
  size_t phase = 0;
  std::string name = ApgCode(phases, spaceship, symmetries_, &phase);
  if (!local_.Uniform()) name += "_m" + std::to_string(((BoxOf(phases[phase]).left % 8) + 8) % 8);
  return name;
}

Cells LiveCells(const uint8_t* plane) {
  // Read row by row, a column's cells come in order of their rows: counted
  // by column, they fall into (x, y) order without a sort.
  constexpr size_t Words = size_t(WorldRows) * RowBytes / 8;
  constexpr int RowWords = RowBytes / 8;
  static_assert(RowBytes % 8 == 0 && Words % 4 == 0);
  thread_local Cells rowMajor;
  rowMajor.clear();
  const uint8_t* world = plane + size_t(FirstWorldRow) * RowBytes;
  for (size_t i = 0; i < Words; i += 4) {
    uint64_t w[4];
    std::memcpy(w, world + 8 * i, sizeof w);
    if ((w[0] | w[1] | w[2] | w[3]) == 0) continue;  // most of a soup's world is empty
    for (size_t k = 0; k < 4; ++k) {
      // The first byte's first cell in the top bit.
      uint64_t bits = __builtin_bswap64(w[k]);
      const int row = int((i + k) / RowWords), x0 = 64 * int((i + k) % RowWords);
      while (bits) {
        const int at = __builtin_clzll(bits);
        rowMajor.push_back({x0 + at, row});
        bits &= ~(uint64_t(1) << (63 - at));
      }
    }
  }
  std::array<uint32_t, WorldColumns + 1> start{};
  for (const Cell c : rowMajor) ++start[size_t(c.x) + 1];
  for (size_t x = 1; x <= WorldColumns; ++x) start[x] += start[x - 1];
  Cells cells(rowMajor.size());
  for (const Cell c : rowMajor) cells[start[size_t(c.x)]++] = c;
  return cells;
}

namespace {

// The cells of `cells` by world cell, for looking up neighbours on the ring:
// a table of every world cell (one a thread, made once), of which only the
// entries of `cells` are set while it lives.
class RingLookup {
 public:
  explicit RingLookup(const Cells& cells) : table_(Table()) {
    rings_.reserve(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
      const int64_t r = RingIndex(cells[i]);
      rings_.push_back(r);
      if (table_[size_t(r)] == Empty) table_[size_t(r)] = uint32_t(i);  // the first of a cell's repeats
    }
  }
  ~RingLookup() {
    for (const int64_t r : rings_) table_[size_t(r)] = Empty;
  }
  RingLookup(const RingLookup&) = delete;
  RingLookup& operator=(const RingLookup&) = delete;
  // The position of the cell at ring index `ring`, or SIZE_MAX.
  size_t Find(int64_t ring) const {
    const uint32_t at = table_[size_t(ring)];
    return at == Empty ? SIZE_MAX : size_t(at);
  }

 private:
  static constexpr uint32_t Empty = UINT32_MAX;
  static std::vector<uint32_t>& Table() {
    thread_local std::vector<uint32_t> table(size_t(RingCells), Empty);
    return table;
  }
  std::vector<uint32_t>& table_;
  std::vector<int64_t> rings_;
};

// The groups of cells within (span reach.x, span reach.y) of each other,
// each in coordinates that run on across the world's edges from its first
// cell.
std::vector<Cells> Groups(const Cells& cells, Reach reach, int span) {
  const RingLookup lookup(cells);
  std::vector<uint8_t> seen(cells.size(), 0);
  std::vector<Cells> groups;
  std::vector<Cell> queue;
  for (size_t start = 0; start < cells.size(); ++start) {
    if (seen[start]) continue;
    seen[start] = 1;
    queue.assign(1, cells[start]);
    for (size_t q = 0; q < queue.size(); ++q) {
      const Cell c = queue[q];
      for (int dy = -span * reach.y; dy <= span * reach.y; ++dy) {
        for (int dx = -span * reach.x; dx <= span * reach.x; ++dx) {
          const Cell n{c.x + dx, c.y + dy};
          const size_t found = lookup.Find(RingIndex(n));
          if (found == SIZE_MAX || seen[found]) continue;
          seen[found] = 1;
          queue.push_back(n);
        }
      }
    }
    std::sort(queue.begin(), queue.end());
    groups.push_back(queue);
  }
  return groups;
}

// Whether `a` and `b` are the same world cells.
bool SameOnRing(const Cells& a, const Cells& b) {
  if (a.size() != b.size()) return false;
  std::vector<int64_t> ra, rb;
  for (const Cell c : a) ra.push_back(RingIndex(c));
  for (const Cell c : b) rb.push_back(RingIndex(c));
  std::sort(ra.begin(), ra.end());
  std::sort(rb.begin(), rb.end());
  return ra == rb;
}

// Whether `later` is `first` moved, and by how much.
bool SameShape(const Cells& first, const Cells& later, int* dx, int* dy) {
  if (first.size() != later.size() || first.empty()) return false;
  const Box a = BoxOf(first), b = BoxOf(later);
  *dx = b.left - a.left;
  *dy = b.top - a.top;
  for (size_t i = 0; i < first.size(); ++i) {
    if (first[i].x + *dx != later[i].x || first[i].y + *dy != later[i].y) return false;
  }
  return true;
}

constexpr int64_t MaxSeparatedPeriod = 4096;  // phases a settled world is run for, object by object
constexpr size_t MaxObjectCells = 20000;

struct Track {
  Cells first;
  std::vector<Cells> phases;  // 0 .. period
};

// `group` moved to the image of itself on the ring (the same world cells)
// whose first cell lies nearest `anchor`, so that groups near each other
// across the world's edges share one frame.
Cells NearestImage(const Cells& group, Cell anchor) {
  int64_t d = (RingIndex(group[0]) - RingIndex(anchor)) % RingCells;
  if (d < 0) d += RingCells;
  if (d > RingCells / 2) d -= RingCells;
  const int64_t dy = (d + WorldColumns / 2) >= 0 ? (d + WorldColumns / 2) / WorldColumns
                                                 : -((-(d + WorldColumns / 2) + WorldColumns - 1) / WorldColumns);
  const int64_t dx = d - dy * WorldColumns;
  Cells moved = Shifted(group, int(anchor.x + dx - group[0].x), int(anchor.y + dy - group[0].y));
  return moved;
}

std::vector<int64_t> RingsOf(const Cells& cells) {
  std::vector<int64_t> rings;
  rings.reserve(cells.size());
  for (const Cell c : cells) rings.push_back(RingIndex(c));
  std::sort(rings.begin(), rings.end());
  return rings;
}

}  // namespace

bool SeparateObjects(const CensusRule& rule, const std::vector<Cells>& whole, std::vector<CensusObject>* objects,
                     std::string* reason) {
  objects->clear();
  if (whole.empty() || whole[0].empty()) return true;
  const int64_t period = int64_t(whole.size()) - 1;
  if (period > MaxSeparatedPeriod) {
    *reason = "period " + std::to_string(period) + " is too long to separate (more than " +
              std::to_string(MaxSeparatedPeriod) + ")";
    return false;
  }
  const Reach reach = rule.Local().ReachOf();
  std::vector<std::vector<int64_t>> wholeRings;
  for (const Cells& phase : whole) wholeRings.push_back(RingsOf(phase));
  // Cells within reach of each other start as one group; groups whose runs
  // alone do not add up to the whole in some phase interact, and those near
  // the cells where the sum first fails are joined, until every phase of
  // the whole is the sum of its groups' runs alone.
  std::vector<Cells> groups = Groups(whole[0], reach, 1);
  std::vector<Track> tracks;
  for (;;) {
    tracks.assign(groups.size(), {});
    for (size_t g = 0; g < groups.size(); ++g) {
      Track& track = tracks[g];
      track.phases.reserve(size_t(period) + 1);
      track.phases.push_back(groups[g]);
      for (int64_t t = 1; t <= period; ++t) {
        track.phases.push_back(rule.Local().Step(track.phases.back()));
        if (track.phases.back().size() > MaxObjectCells) {
          *reason = "an object grows beyond " + std::to_string(MaxObjectCells) + " cells when run alone";
          return false;
        }
      }
    }
    std::vector<int64_t> wrong;
    int64_t failed = 0;
    for (int64_t t = 1; t <= period && wrong.empty(); ++t) {
      Cells sum;
      for (const Track& track : tracks) sum.insert(sum.end(), track.phases[size_t(t)].begin(), track.phases[size_t(t)].end());
      std::vector<int64_t> rings = RingsOf(sum);
      const size_t before = rings.size();
      rings.erase(std::unique(rings.begin(), rings.end()), rings.end());
      const std::vector<int64_t>& want = wholeRings[size_t(t)];
      if (rings == want && before == rings.size()) continue;
      std::set_symmetric_difference(rings.begin(), rings.end(), want.begin(), want.end(), std::back_inserter(wrong));
      if (wrong.empty()) {  // two groups on one cell
        std::vector<int64_t> doubled;
        for (const Track& track : tracks)
          for (const int64_t r : RingsOf(track.phases[size_t(t)])) doubled.push_back(r);
        std::sort(doubled.begin(), doubled.end());
        for (size_t i = 1; i < doubled.size(); ++i)
          if (doubled[i] == doubled[i - 1]) wrong.push_back(doubled[i]);
      }
      failed = t;
    }
    if (wrong.empty()) break;
    // The groups whose cells of the generation before could reach a wrong
    // cell are joined, around each wrong cell apart.
    Cells before;
    std::vector<size_t> owner;
    for (size_t g = 0; g < tracks.size(); ++g) {
      for (const Cell c : tracks[g].phases[size_t(failed - 1)]) {
        before.push_back(c);
        owner.push_back(g);
      }
    }
    const RingLookup lookup(before);
    std::vector<size_t> parent(groups.size());
    std::iota(parent.begin(), parent.end(), size_t(0));
    const auto root = [&](size_t i) {
      while (parent[i] != i) i = parent[i] = parent[parent[i]];
      return i;
    };
    bool joinedAny = false;
    for (const int64_t w : wrong) {
      const Cell at{int(w % WorldColumns), int(w / WorldColumns)};
      size_t first = SIZE_MAX;
      for (int dy = -reach.y; dy <= reach.y; ++dy) {
        for (int dx = -reach.x; dx <= reach.x; ++dx) {
          const size_t found = lookup.Find(RingIndex({at.x + dx, at.y + dy}));
          if (found == SIZE_MAX) continue;
          const size_t g = root(owner[found]);
          if (first == SIZE_MAX) {
            first = g;
          } else if (g != root(first)) {
            parent[std::max(g, root(first))] = std::min(g, root(first));
            joinedAny = true;
          }
        }
      }
    }
    if (!joinedAny) {
      *reason = "the objects do not add up to the whole";
      return false;
    }
    std::vector<Cells> kept(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
      Cells& into = kept[root(g)];
      const Cells moved = into.empty() ? groups[g] : NearestImage(groups[g], into[0]);
      into.insert(into.end(), moved.begin(), moved.end());
    }
    kept.erase(std::remove_if(kept.begin(), kept.end(), [](const Cells& c) { return c.empty(); }), kept.end());
    for (Cells& k : kept) std::sort(k.begin(), k.end());
    groups = std::move(kept);
  }

  for (const Track& track : tracks) {
    const Cells& first = track.phases[0];
    if (!SameOnRing(track.phases.back(), first)) {
      *reason = "an object does not repeat alone as it does in the whole";
      return false;
    }
    CensusObject object;
    int64_t p = 0;
    int dx = 0, dy = 0;
    for (int64_t t = 1; t <= period; ++t) {
      if (SameShape(first, track.phases[size_t(t)], &dx, &dy)) {
        p = t;
        break;
      }
    }
    if (p == 0 || period % p != 0) {
      *reason = "an object repeats only around the world";
      return false;
    }
    object.period = p;
    object.dx = dx;
    object.dy = dy;
    object.kind = (dx || dy) ? ObjectClass::Spaceship : p == 1 ? ObjectClass::StillLife : ObjectClass::Oscillator;
    const std::vector<Cells> phases(track.phases.begin(), track.phases.begin() + p);
    object.name = rule.Name(phases, object.kind == ObjectClass::Spaceship);
    objects->push_back(std::move(object));
  }
  return true;
}

SoupRunner::SoupRunner(const uint8_t* table, const CensusRule& rule, SoupKind kind, int64_t maxGenerations,
                       int kernelThreads)
    : rule_(rule), kind_(std::move(kind)), maxGenerations_(maxGenerations) {
  const KernelOptions options{kernelThreads, nullptr};
  std::memcpy(engine_.Table(), table, RuleTableSize);
  engine_.ChooseKernel("auto", nullptr, options);
  std::memcpy(ahead_.Table(), table, RuleTableSize);
  ahead_.ChooseKernel(engine_.ActiveKernel().Name(), nullptr, options);
}

SoupOutcome SoupRunner::Run(const std::string& name) { return RunPlane(MakeSoup(kind_, name)); }

namespace {

// The 16 x 16 census runs a soup in chunks, and after each takes out the
// spaceships that have left; a c/2 ship crosses a fifth of the world's height
// in two chunks. The world's hash after each chunk against those of the
// chunks before tells when it may have settled (its period divides 120 j for
// some j up to ChunkHashes), and only then does the exact cycle search run:
// a search that fails runs hundreds of generations in which a ship could
// reach the edge.
constexpr int64_t Chunk = 120;
constexpr size_t ChunkHashes = 32;
// A 16 x 16 soup's cells stay this far from the world's edges, or the soup
// is given up: what crossed an edge could come back.
constexpr int EdgeMargin = 16;
constexpr int64_t MaxShipPeriod = 32;
constexpr size_t MaxShipCells = 64;  // a flotilla of a few small ships

}  // namespace

// Cells in groups at least `apart` from each other (Chebyshev distance),
// found through square tiles of that side: cells that near lie in the same
// or neighbouring tiles, so that tiles that touch make one group. Groups may
// hold cells farther apart than that, never split cells nearer. For cells
// away from the world's edges.
std::vector<Cells> Clusters(const Cells& cells, int apart) {
  // Tiles on a grid of their own, labelled by flooding; the clusters come in
  // order of their first tile by (column, row) and each holds its cells in
  // the order of `cells`.
  const int columns = (WorldColumns + apart - 1) / apart, rows = (WorldRows + apart - 1) / apart;
  thread_local std::vector<int> label;  // per tile: -1 empty, -2 occupied, else the cluster's
  thread_local std::vector<int> occupied, queue;
  label.assign(size_t(columns) * size_t(rows), -1);
  occupied.clear();
  const auto tileOf = [&](Cell c) { return (c.x / apart) * rows + c.y / apart; };
  for (const Cell c : cells) {
    int& l = label[size_t(tileOf(c))];
    if (l == -1) {
      l = -2;
      occupied.push_back(tileOf(c));
    }
  }
  // Tile numbers run by column, then row: the smallest is the first tile.
  std::sort(occupied.begin(), occupied.end());
  int labels = 0;
  for (const int start : occupied) {
    if (label[size_t(start)] >= 0) continue;
    label[size_t(start)] = labels;
    queue.assign(1, start);
    for (size_t q = 0; q < queue.size(); ++q) {
      const int tx = queue[q] / rows, ty = queue[q] % rows;
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
          const int nx = tx + dx, ny = ty + dy;
          if (nx < 0 || nx >= columns || ny < 0 || ny >= rows) continue;
          int& l = label[size_t(nx * rows + ny)];
          if (l != -2) continue;
          l = labels;
          queue.push_back(nx * rows + ny);
        }
    }
    ++labels;
  }
  std::vector<Cells> clusters(static_cast<size_t>(labels));
  for (const Cell c : cells) clusters[size_t(label[size_t(tileOf(c))])].push_back(c);
  for (Cells& cluster : clusters)
    if (!std::is_sorted(cluster.begin(), cluster.end())) std::sort(cluster.begin(), cluster.end());
  return clusters;
}

// The period of `cells` as a spaceship alone (its shape again, moved by
// (dx, dy) not zero), or 0 when it is none within MaxShipPeriod.
int64_t ShipPeriod(const LocalRule& rule, const Cells& cells, int* dx, int* dy) {
  Cells now = cells;
  for (int64_t t = 1; t <= MaxShipPeriod; ++t) {
    now = rule.Step(now);
    if (now.empty() || now.size() > 2 * cells.size() + 8) return 0;  // no ship grows so
    if (SameShape(cells, now, dx, dy)) return (*dx || *dy) ? t : 0;
  }
  return 0;
}

SoupRunner::Flight SoupRunner::ShipFlight(const Cells& cells) {
  const Box box = BoxOf(cells);
  std::string key;
  key.reserve(4 * cells.size() + 1);
  // Where a pattern lies matters to the rule only through its column mod 8.
  if (!rule_.Local().Uniform()) key.push_back(char(((box.left % 8) + 8) % 8));
  for (const Cell c : cells) {
    const int x = c.x - box.left, y = c.y - box.top;
    key.append({char(x & 0xFF), char(x >> 8), char(y & 0xFF), char(y >> 8)});
  }
  if (const auto it = flights_.find(key); it != flights_.end()) return it->second;
  Flight f;
  f.period = ShipPeriod(rule_.Local(), cells, &f.dx, &f.dy);
  constexpr size_t MaxShapes = size_t(1) << 16;
  if (flights_.size() >= MaxShapes) flights_.clear();
  flights_.emplace(std::move(key), f);
  return f;
}

SoupOutcome SoupRunner::RunPlane(const Plane& plane) {
  SoupOutcome outcome;
  engine_.Publish();
  std::memcpy(engine_.Grid(), plane.data(), PlaneBytes);
  std::memcpy(engine_.Plane(), plane.data(), PlaneBytes);
  RefreshHalo(engine_.Grid());
  const Reach reach = rule_.Local().ReachOf();
  int64_t done = 0;
  CycleResult cycle;
  std::vector<uint64_t> hashes;  // after each chunk since the last change from outside
  // Clusters found no spaceship after the chunk before: the same cells again
  // (still lifes, oscillators whose period divides a chunk) are none now.
  std::vector<Cells> notShips, notShipsNow;
  for (;;) {
    const int64_t left = maxGenerations_ - done;
    if (left <= 0) break;
    if (kind_.wholeWorld) {
      engine_.ResetGeneration();
      Stepper stepper;
      cycle = FindCycle(engine_, left, stepper, &ahead_);
      if (cycle.found) done += cycle.transient;
      break;
    }
    const uint64_t hash = WorldHash(engine_.NewestWorld());
    if (std::find(hashes.begin(), hashes.end(), hash) != hashes.end()) {
      engine_.ResetGeneration();
      Stepper stepper;
      cycle = FindCycle(engine_, std::min(left, Chunk * int64_t(ChunkHashes)), stepper, &ahead_);
      if (cycle.found) {
        done += cycle.transient;
        break;
      }
      done += engine_.Generation();
      hashes.clear();
    } else {
      if (hashes.size() == ChunkHashes) hashes.erase(hashes.begin());
      hashes.push_back(hash);
      engine_.ResetGeneration();
      Stepper stepper;
      done += stepper.Run(engine_, std::min(left, Chunk));
    }

    // Spaceships that are alone and leave the rest are counted and taken
    // out, so that they never come back around the world.
    engine_.Publish();
    const Cells cells = LiveCells(engine_.Plane());
    for (const Cell c : cells) {
      if (c.x < EdgeMargin || c.x >= WorldColumns - EdgeMargin || c.y < EdgeMargin || c.y >= WorldRows - EdgeMargin) {
        outcome.pathological = true;
        outcome.reason = "reached the edge of the world by generation " + std::to_string(done);
        return outcome;
      }
    }
    // A cluster: cells with no other cell within twice the reach and eight
    // more, so that nothing else can touch it for a while.
    const std::vector<Cells> clusters = Clusters(cells, std::max(2 * reach.x, 2 * reach.y) + 8);
    bool removed = false;
    // Which clusters are spaceships alone, and how they fly.
    std::vector<Flight> flights(clusters.size());
    for (size_t g = 0; g < clusters.size(); ++g) {
      const Cells& cluster = clusters[g];
      if (cluster.size() > MaxShipCells) continue;
      if (std::binary_search(notShips.begin(), notShips.end(), cluster)) {
        notShipsNow.push_back(cluster);
        continue;
      }
      const Flight& f = flights[g] = ShipFlight(cluster);
      if (f.period == 0) notShipsNow.push_back(cluster);
    }
    for (size_t g = 0; g < clusters.size(); ++g) {
      const Cells& cluster = clusters[g];
      const int64_t p = flights[g].period;
      const int dx = flights[g].dx, dy = flights[g].dy;
      if (p == 0) continue;
      // Leaving: every other cell lies behind it, so that nothing standing
      // is in its path; ships flying alongside at its speed do not count.
      const Box box = BoxOf(cluster);
      const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
      bool behind = true;
      for (size_t h = 0; h < clusters.size() && behind; ++h) {
        const Flight& other = flights[h];
        if (h == g || (other.period > 0 && int64_t(other.dx) * p == int64_t(dx) * other.period &&
                       int64_t(other.dy) * p == int64_t(dy) * other.period)) {
          continue;
        }
        for (const Cell c : clusters[h]) {
          if ((c.x - cx) * dx + (c.y - cy) * dy >= 0) {
            behind = false;
            break;
          }
        }
      }
      if (!behind) continue;
      // Ships flying together are counted one by one when each alone flies
      // as the whole does; else the flotilla is one object.
      std::vector<Cells> parts = Groups(cluster, reach, 2);
      for (const Cells& part : parts) {
        const Flight flight = ShipFlight(part);
        const int64_t q = flight.period;
        const int pdx = flight.dx, pdy = flight.dy;
        if (q == 0 || p % q != 0 || int64_t(pdx) * (p / q) != dx || int64_t(pdy) * (p / q) != dy) {
          parts.assign(1, cluster);
          break;
        }
      }
      for (const Cells& part : parts) {
        CensusObject object;
        object.kind = ObjectClass::Spaceship;
        std::vector<Cells> phases{part};
        const Flight flight = ShipFlight(part);
        object.period = flight.period;
        object.dx = flight.dx;
        object.dy = flight.dy;
        while (int64_t(phases.size()) < object.period) phases.push_back(rule_.Local().Step(phases.back()));
        object.name = rule_.Name(phases, true);
        outcome.objects.push_back(std::move(object));
      }
      removed = true;
      for (const Cell c : cluster) {
        const size_t at = size_t(c.y + FirstWorldRow) * RowBytes + size_t(c.x / 8);
        const auto bit = static_cast<uint8_t>(0x80u >> (c.x % 8));
        engine_.Grid()[at] &= static_cast<uint8_t>(~bit);
        engine_.Plane()[at] &= static_cast<uint8_t>(~bit);
      }
    }
    RefreshHalo(engine_.Grid());
    if (removed) hashes.clear();
    std::sort(notShipsNow.begin(), notShipsNow.end());
    notShips.swap(notShipsNow);
    notShipsNow.clear();
  }
  outcome.generations = done;
  if (!cycle.found) {
    outcome.pathological = true;
    outcome.reason = "no repeat within " + std::to_string(maxGenerations_) + " generations";
    outcome.objects.clear();
    return outcome;
  }
  // The whole world's phases, one period: read once a soup, not once a
  // generation of its run.
  std::vector<Cells> whole;
  std::vector<CensusObject> settled;
  std::string reason;
  if (cycle.period > MaxSeparatedPeriod) {
    outcome.pathological = true;
    outcome.reason = "period " + std::to_string(cycle.period) + " is too long to separate (more than " +
                     std::to_string(MaxSeparatedPeriod) + ")";
    outcome.objects.clear();
    return outcome;
  }
  engine_.Publish();
  whole.push_back(LiveCells(engine_.Plane()));
  for (int64_t t = 1; t <= cycle.period; ++t) {
    engine_.Step();
    engine_.Publish();
    whole.push_back(LiveCells(engine_.Plane()));
  }
  if (!SeparateObjects(rule_, whole, &settled, &reason)) {
    outcome.pathological = true;
    outcome.reason = reason;
    outcome.objects.clear();
    return outcome;
  }
  outcome.objects.insert(outcome.objects.end(), settled.begin(), settled.end());
  return outcome;
}

}  // namespace tablife
