// tablife: runs the automaton of "life.txt" on the pattern of "1.bmp" in the
// current directory until a key is pressed, then prints how many generations
// it computed. It reads no arguments.
#include "app/linux_platform.h"
#include "run/run_simulation.h"

int main() {
  tablife::OpenStandardHandles();
  tablife::RunSimulation(tablife::LinuxPlatform());
}
