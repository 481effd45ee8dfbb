// The kit's RLE reader on LifeHistory cells: the input, after a LifeHistory
// header, is accepted or refused exactly as the same text with the odd states
// written 'o' and the even ones 'b' under Life, and gives the same cells.
#include "patterns/rle.h"
#include "kit_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tablife;
  const std::string body(reinterpret_cast<const char*>(data), size);
  std::string twoState = body;
  for (char& c : twoState) {
    if (c == 'A' || c == 'C' || c == 'E') c = 'o';
    if (c == 'B' || c == 'D' || c == 'F') c = 'b';
  }
  tablife::CellImage history, life;
  std::string error;
  const bool historyOk = fuzz::CheckParse(tablife::ParseRle, "x = 0, y = 0, rule = LifeHistory\n" + body, "RLE", &history);
  const bool lifeOk = tablife::ParseRle("x = 0, y = 0, rule = B3/S23\n" + twoState, &life, &error);
  FUZZ_CHECK(historyOk == lifeOk, "LifeHistory %s, the same cells under Life %s", historyOk ? "accepted" : "refused",
             lifeOk ? "accepted" : "refused");
  if (!historyOk) return 0;
  FUZZ_CHECK(fuzz::SameCells(history, life), "LifeHistory states read otherwise than their live and dead cells");
  FUZZ_CHECK(history.rule == "B3/S23" && !history.note.empty(), "rule '%s' and no note", history.rule.c_str());
  return 0;
}
