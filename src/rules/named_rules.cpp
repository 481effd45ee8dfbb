/*
 * Looks up Life-like rules by their common names, forgiving differences in case, spacing and some
 * punctuation. FindNamedRule reduces both the text and each row's name to a key with NameKey and
 * compares the keys whole, so part of a name finds nothing. NamedRules exposes the same table for
 * listing.
 */
#include "rules/named_rules.h"

#include <cctype>
#include <string>

namespace tablife {

namespace {

// One row per name, so a rule with several names appears several times. "Day and Night" needs its
// own row because dropping '&' from "Day & Night" leaves "daynight", not "dayandnight". Lookup
// takes the first match, so a new name whose key equals an earlier one would never be found.
constexpr NamedRule Rows[] = {
    {"Life", "B3/S23"},
    {"Conway's Life", "B3/S23"},
    {"Game of Life", "B3/S23"},
    {"Conway's Game of Life", "B3/S23"},
    {"HighLife", "B36/S23"},
    {"Seeds", "B2/S"},
    {"Day & Night", "B3678/S34678"},
    {"Day and Night", "B3678/S34678"},
    {"Life without Death", "B3/S012345678"},
    {"Flakes", "B3/S012345678"},
    {"Inkspot", "B3/S012345678"},
    {"2x2", "B36/S125"},
    {"34 Life", "B34/S34"},
    {"Maze", "B3/S12345"},
    {"Mazectric", "B3/S1234"},
    {"Move", "B368/S245"},
    {"Morley", "B368/S245"},
    {"Replicator", "B1357/S1357"},
    {"Fredkin", "B1357/S02468"},
    {"Diamoeba", "B35678/S5678"},
    {"Anneal", "B4678/S35678"},
    {"Coral", "B3/S45678"},
    {"Gnarl", "B1/S1"},
    {"Long Life", "B345/S5"},
    {"Amoeba", "B357/S1358"},
    {"Assimilation", "B345/S4567"},
    {"Stains", "B3678/S235678"},
    {"Walled Cities", "B45678/S2345"},
    {"Serviettes", "B234/S"},
    {"Persian Rug", "B234/S"},
    {"Flock", "B3/S12"},
    {"Live Free or Die", "B2/S0"},
    {"DotLife", "B3/S023"},
    {"Pedestrian Life", "B38/S23"},
    {"HoneyLife", "B38/S238"},
    {"EightLife", "B3/S238"},
    {"DryLife", "B37/S23"},
    {"LowLife", "B3/S13"},
    {"Pseudo Life", "B357/S238"},
    {"Iceballs", "B25678/S5678"},
    {"Bacteria", "B34/S456"},
    {"Blinkers", "B345/S2"},
    {"Shoots and Roots", "B3/S245678"},
    {"Coagulations", "B378/S235678"},
    {"Gems", "B3457/S4568"},
    {"Holstein", "B35678/S4678"},
    {"H-trees", "B1/S012345678"},
    {"SnowLife", "B3/S1237"},
    {"Corrosion of Conformity", "B3/S124"},
    {"Vote", "B5678/S45678"},
    {"Majority", "B5678/S45678"},
    {"AntiLife", "B0123478/S01234678"},
    {"Neon Blobs", "B08/S4"},
    {"Fuzz", "B1/S014567"},
    {"Snakeskin", "B1/S134567"},
    {"Feux", "B1358/S0247"},
    {"Invertamaze", "B028/S0124"},
};

// A name as it is compared: lower case, without what names may be written
// with.
std::string NameKey(std::string_view text) {
  std::string key;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '&' || c == '_' || c == '-' || c == '\'') continue;
    // The cast to unsigned char matters: tolower is undefined for the negative values that bytes
    // above 127 can have as char.
    key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return key;
}

}  // namespace

// The view is of a static array and stays valid for the whole run, as do the pointers
// FindNamedRule returns.
std::span<const NamedRule> NamedRules() { return Rows; }

const NamedRule* FindNamedRule(std::string_view text) {
  // Text that is empty or holds only skipped characters gives an empty key, which no row has, so
  // the result is null.
  const std::string key = NameKey(text);
  for (const NamedRule& row : Rows)
    if (NameKey(row.name) == key) return &row;
  return nullptr;
}

}  // namespace tablife
