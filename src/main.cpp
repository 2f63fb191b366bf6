#include "platform.h"
#include "run.h"

int main(int argc, char** argv) {
  using namespace kestrelmoor3;
  platform::PrepareProcess(argc, argv);
  // The arguments are freed before the process ends.
  const int exit_status = Run(platform::CommandLineArguments());
  platform::EndProcess(exit_status);
}
