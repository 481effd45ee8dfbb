// tablife-kit: makes rule tables and start patterns for tablife, turns its
// files into pictures and patterns other software reads, and runs its engine
// without a window. The commands live in commands/, one file each; the table
// below gives the dispatch, the main help and the nearest command to a
// misspelt one.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/command.h"
#include "io/shown_value.h"

namespace tablife::kit {
namespace {

const std::array<const Command*, 7> Commands = {&RuleCommand, &PatternCommand, &ExportCommand, &IdentifyCommand,
                                                &RunCommand,  &ViewCommand,    &CensusCommand};

std::string MainHelp() {
  std::string help =
      "usage: tablife-kit SUBCOMMAND [ARGUMENTS]\n"
      "\n"
      "Makes the two files tablife reads from its current directory (the rule table\n"
      "\"life.txt\" and the start pattern \"1.bmp\"), turns pattern and result files into\n"
      "pictures and patterns other Life software reads, and runs the engine without a\n"
      "window.\n"
      "\n"
      "subcommands:\n";
  for (const Command* command : Commands) {
    for (const std::string_view synopsis : command->synopses) help += Wrapped(synopsis, "  ", 3 + command->name.size());
    help += Wrapped(command->summary(), "        ", 8);
  }
  return help +
         "\n"
         "'tablife-kit SUBCOMMAND --help' tells more about each. '--' ends the options:\n"
         "what follows is taken as names, even when it begins with '-'.\n"
         "\n"
         "Output (-o FILE): '-' is standard output. A file is written whole or not at\n"
         "all, through a temporary file renamed over it that keeps its mode; a symbolic\n"
         "link's target is replaced and the link kept; a file with more than one name\n"
         "(hard link) is rewritten in place; a device, FIFO or socket is written\n"
         "straight through.\n"
         "\n"
         "Exit status: 0 done; 2 bad arguments or input (nothing is written); 1 an output\n"
         "file could not be written; for 'run', a failed load ends with the program's own\n"
         "report and status.\n"
         "\n"
         "example:\n"
         "  tablife-kit rule B3/S23 -o life.txt && tablife-kit pattern glider.rle -o 1.bmp\n";
}

// The command nearest to a misspelt one, by edit distance, or "" when none is
// near.
std::string NearestCommand(const std::string& typed) {
  std::vector<std::string> candidates{"help"};
  for (const Command* command : Commands) candidates.emplace_back(command->name);
  std::string best;
  size_t bestDistance = 3;  // at most two edits away
  for (const std::string& candidate : candidates) {
    std::vector<size_t> row(candidate.size() + 1);
    for (size_t j = 0; j < row.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= typed.size(); ++i) {
      size_t diagonal = row[0];
      row[0] = i;
      for (size_t j = 1; j <= candidate.size(); ++j) {
        const size_t above = row[j];
        const bool same = std::tolower(static_cast<unsigned char>(typed[i - 1])) == candidate[j - 1];
        row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
        diagonal = above;
      }
    }
    if (row.back() < bestDistance) {
      bestDistance = row.back();
      best = candidate;
    }
  }
  return best;
}

// A descriptor among 0 to 2 that is closed at the start is held by a read-only
// /dev/null, so that no file the kit opens can become its standard output or
// error; writing to it still fails, as writing to a closed one does.
void HoldClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = ::open("/dev/null", O_RDONLY | O_NOCTTY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

int Main(int argc, char** argv) {
  HoldClosedStandardDescriptors();
  if (argc < 2) {
    std::fputs(MainHelp().c_str(), stderr);
    return ExitBadInput;
  }
  const std::string name = argv[1];
  if (name == "--version" || name == "-V") return Emit(std::nullopt, "tablife-kit " TABLIFE_VERSION "\n");
  if (name == "--help" || name == "-h" || name == "help") return Emit(std::nullopt, MainHelp());
  for (const Command* command : Commands) {
    if (command->name == name) return command->run(Arguments(argv + 2, argv + argc));
  }
  const std::string nearest = NearestCommand(name);
  Complain("unknown subcommand '" + ShownValue(name) + "'" +
           (nearest.empty() ? std::string() : "; did you mean '" + nearest + "'?"));
  std::fputs(MainHelp().c_str(), stderr);
  return ExitBadInput;
}

}  // namespace
}  // namespace tablife::kit

int main(int argc, char** argv) { return tablife::kit::Main(argc, argv); }
