#include "platform.h"
#include "run.h"

int main(int argc, char** argv) {
  using namespace kestrelmoor3;
  platform::PrepareProcess(argc, argv);
  platform::EndProcess(Run(platform::CommandLineArguments()));
}
