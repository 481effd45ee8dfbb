#include "sim/world_source.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "io/pattern_file.h"
#include "io/rule_table_file.h"
#include "patterns/gzip.h"
#include "patterns/pattern_import.h"
#include "patterns/png.h"
#include "patterns/random_soup.h"
#include "rules/rule_string.h"
#include "io/shown_value.h"

namespace tablife {

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Whether the regular file `path` begins as a PNG or a gzip file does: no
// pattern file begins so, so such a file that cannot be read is a broken
// picture or archive, never a world to read raw. (A device or FIFO is not
// looked into: what it gives is the loader's.)
bool BeginsAsPictureOrArchive(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char head[8];
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  const std::string_view bytes(head, got);
  return HasPngMagic(bytes) || HasGzipMagic(bytes);
}

// The option that asked for `placement`.
std::string PlacementOption(const Placement& placement) { return placement.golly ? "--pos" : "--at"; }

// The table of a rule string into the engine; false, with why, when `text`
// is no rule this world runs.
bool UseRuleString(Engine& engine, const std::string& text, std::string* why) {
  Rule rule;
  if (!ParseRule(text, &rule, why)) return false;
  const std::vector<uint8_t> table = BuildRuleTable(rule);
  std::memcpy(engine.Table(), table.data(), RuleTableSize);
  return true;
}

// The loader's refusal as a LoadFailure on `path`.
bool Refused(const IoFailure& io, const std::string& path, LoadFailure* failure) {
  failure->number = io.number;
  failure->place = io.place;
  failure->path = path;
  return false;
}

}  // namespace

bool LoadRuleTableFile(const std::string& path, uint8_t* table, LoadFailure* failure) {
  *failure = LoadFailure{};
  IoFailure io;
  return TryLoadRuleTable(table, path.c_str(), &io) || Refused(io, path, failure);
}

bool LoadWorld(Engine& engine, const WorldSource& source, std::string* ruleFromPattern, std::string* seedNote,
               LoadFailure* failure, std::string* error) {
  ruleFromPattern->clear();
  seedNote->clear();
  *failure = LoadFailure{};
  const std::string patternPath = source.pattern.value_or("1.bmp");

  // An imported pattern is read first, as it may name the rule. What the
  // importer does not take is left to the program's loader, after the table,
  // as the program does it: a pattern file, a file that is not there (the
  // program's report says so), or bytes of no known format, unless the name
  // says the file was meant to be one.
  std::optional<Plane> placed;
  std::string namedRule;
  if (source.pattern && IsRandomSoup(patternPath)) {
    RandomSoup soup;
    if (!ParseRandomSoup(patternPath, &soup, error)) return false;
    if (source.placement) {
      *error = PlacementOption(*source.placement) + " has no meaning for a random soup, which fills the world";
      return false;
    }
    Soup made = SoupPlane(soup, /*allowHalo=*/false);
    if (made.seedDrawn) *seedNote = DrawnSeedNote(patternPath, made.seed);
    placed = std::move(made.plane);
  } else if (source.pattern && IsHashedSoup(patternPath)) {
    std::string name;
    if (!ParseHashedSoup(patternPath, &name, error)) return false;
#ifdef __EMSCRIPTEN__
    *error = ShownValue(patternPath) + ": hashed soups are not made in the web build, which has no SHA-256";
    return false;
#else
    Plane plane;
    if (!PlaceImage(HashedSoupImage(name), source.placement.value_or(Placement{}), &plane, error)) {
      *error = ShownValue(patternPath) + ": " + *error;
      return false;
    }
    placed = std::move(plane);
#endif
  } else if (source.pattern && (patternPath == "-" || Exists(patternPath))) {
    CellImage image;
    std::string importError;
    if (ImportPatternFile(patternPath, &image, &importError)) {
      Plane plane;
      std::string placementNote;
      if (!PlaceImage(image, source.placement.value_or(Placement{}), &plane, error, &placementNote)) {
        *error = patternPath + ": " + *error;
        return false;
      }
      if (!placementNote.empty()) *seedNote = "note: " + ShownValue(patternPath) + ": " + placementNote;
      placed = std::move(plane);
      namedRule = image.rule;
    } else if (patternPath == "-" || NamesAPatternFormat(patternPath) || BeginsAsPictureOrArchive(patternPath)) {
      *error = importError;
      return false;
    }
  }
  if (source.placement && !placed) {
    *error = PlacementOption(*source.placement) + " places a pattern that is imported; " + ShownValue(patternPath) +
             " is read as a pattern file, which fills the whole world";
    return false;
  }

  // --rule names a table file when one is there, else a rule string when it
  // is one; else it is left to the program's loader, whose report says that
  // no such file is there.
  std::string ruleFile = "life.txt";
  if (source.rule) {
    ruleFile = *source.rule;
    std::string why;
    if (!Exists(*source.rule) && UseRuleString(engine, *source.rule, &why)) ruleFile.clear();
  } else if (!namedRule.empty()) {
    std::string why;
    if (!UseRuleString(engine, namedRule, &why)) {
      *error = patternPath + " names rule " + ShownValue(namedRule) + ", which this world cannot run (" + why +
               "); give --rule FILE or --rule RULE";
      return false;
    }
    *ruleFromPattern = namedRule;
    ruleFile.clear();
  }
  if (!ruleFile.empty() && !LoadRuleTableFile(ruleFile, engine.Table(), failure)) return false;

  if (!engine.ChooseKernel(source.kernel, error)) return false;
  if (placed) {
    std::memcpy(engine.Grid(), placed->data(), PlaneBytes);
    std::memcpy(engine.Plane(), placed->data(), PlaneBytes);
  } else {
    IoFailure io;
    if (!TryLoadPattern(engine.Grid(), engine.Plane(), patternPath.c_str(), &io)) {
      return Refused(io, patternPath, failure);
    }
  }
  engine.ResetGeneration();
  return true;
}

}  // namespace tablife
