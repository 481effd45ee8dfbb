/*
 * Recognises the LifeHistory rule name and supplies the rule and the note for reading such a
 * pattern as plain Life.
 */
#include "rules/life_history.h"

#include <cctype>

namespace tablife {

bool IsLifeHistoryRule(std::string_view rule, std::string* lifeRule) {
  constexpr std::string_view Name = "lifehistory";
  const size_t colon = rule.find(':');
  // Without a colon, npos makes this the whole string.
  const std::string_view name = rule.substr(0, colon);
  if (name.size() != Name.size()) return false;
  for (size_t i = 0; i < Name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != Name[i]) return false;
  // The suffix keeps its colon: "LifeHistory:T64,64" becomes "B3/S23:T64,64".
  if (lifeRule) *lifeRule = "B3/S23" + std::string(colon == std::string_view::npos ? "" : rule.substr(colon));
  return true;
}

std::string LifeHistoryNote() {
  return "a LifeHistory pattern: its odd states (1 live, 3 marked live, 5 start live) are read as live cells and "
         "its even ones (2 history, 4 marked dead, 6 boundary) as dead, so its marks are lost; the live cells follow "
         "Life, B3/S23";
}

}  // namespace tablife
