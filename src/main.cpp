#include "platform.h"
#include "regional_settings.h"
#include "run.h"

int main(int argc, char** argv) {
  using namespace kestrelmoor3;
  platform::PrepareProcess(argc, argv);
  // Read once, before the run starts, and never again.
  const RegionalSettings regional_settings = ReadRegionalSettings();
  // The arguments are freed before the process ends.
  const int exit_status = Run(platform::CommandLineArguments(), regional_settings);
  platform::EndProcess(exit_status);
}
