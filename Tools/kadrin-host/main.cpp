// kadrin-host: a command-line VST3 host (see CHostTool for what it does).
#include <csignal>
#include <cstdio>

#include "Core/CSystem.h"
#include "kadrin-host/CHostTool.h"

int main(int argc, char** argv) {
  // The usage header names the program by its file.
  qen::CSystem::AppModuleName = "kadrin-host";
  // A reader that goes away (a pipe into a program that ends) makes a write fail with a message
  // rather than end the host without one.
  std::signal(SIGPIPE, SIG_IGN);
  qen::CHostTool tool(stdout, stderr);
  return tool.run(argc, argv);
}
