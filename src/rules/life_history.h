// LifeHistory, Life with five more states that mark where cells have been:
// 0 dead, 1 live, 2 history (dead), 3 marked live, 4 marked dead, 5 start
// live, 6 boundary (dead). Its live cells follow Life, so the odd states are
// read as live and the even ones as dead; the marks are lost.
#pragma once

#include <string>
#include <string_view>

namespace tablife {

inline constexpr int LifeHistoryStates = 7;

// Whether `rule`, as a file names it, is LifeHistory (in any case, with any
// bounded-grid suffix); *lifeRule is then the rule its live cells follow,
// B3/S23 with the same suffix.
bool IsLifeHistoryRule(std::string_view rule, std::string* lifeRule);

inline bool LifeHistoryLive(int state) { return state % 2 == 1; }

// What a reader tells the user about a LifeHistory file.
std::string LifeHistoryNote();

}  // namespace tablife
