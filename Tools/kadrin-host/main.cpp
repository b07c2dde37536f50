// kadrin-host: a command-line VST3 host (see CHostTool for what it does).
#include <cstdio>

#include "Core/CSystem.h"
#include "kadrin-host/CHostTool.h"

int main(int argc, char** argv) {
  // The usage header names the program by its file.
  qen::CSystem::AppModuleName = "kadrin-host";
  qen::CHostTool tool(stdout, stderr);
  return tool.run(argc, argv);
}
