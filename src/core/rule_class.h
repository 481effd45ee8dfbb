// What kind of rule a table holds, found by examining all 32,768 entries. The
// kernel selector uses it to route each table to the fastest kernel that
// computes it exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tablife {

// A totalistic two-state rule on the 3 x 3 neighbourhood: bit n of `birth`
// (of `survive`) set means a dead (live) cell with n live neighbours, n from 0
// to 8, is live in the next generation.
struct LifeLikeRule {
  uint16_t birth = 0;
  uint16_t survive = 0;
  friend bool operator==(const LifeLikeRule&, const LifeLikeRule&) = default;
};

// The rule when every entry gives, for each of its three window columns, the
// next state of that column's middle cell under one and the same Life-like
// rule without B0, and nothing in entry bits 3 to 7; otherwise nothing.
std::optional<LifeLikeRule> FindLifeLikeRule(const uint8_t* table);

// The 32,768 entries of the table that applies `rule` in all three columns.
void FillLifeLikeTable(LifeLikeRule rule, uint8_t* table);

// "B3/S23" and the like.
std::string LifeLikeRuleName(LifeLikeRule rule);

}  // namespace tablife
