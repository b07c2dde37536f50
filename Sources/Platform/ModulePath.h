#pragma once
// Where the loaded module (the plug-in's shared object, or the executable) lives on disk.
#include <string>

namespace qen {

/// Absolute path of the shared object or executable that holds address (a function or object
/// of that module), symbolic links resolved; empty when the system cannot tell.
std::string getModuleFilePath(const void* address);

/// Keeps the shared object that holds address mapped for the rest of the process: a later
/// dlclose of it no longer unloads it. False when the system cannot tell the module.
bool keepModuleLoaded(const void* address);

/// The bundle of a module file, the item a host finds: the file itself for a CLAP file
/// ("X.clap"), the folder holding it for a module in an LV2 bundle ("X.lv2/X.so" gives
/// "X.lv2"), else the folder three levels up from it ("X.vst3/Contents/x86_64-linux/X.so" gives
/// "X.vst3"); empty when the path is too short.
std::string getBundlePathOfModule(const std::string& moduleFile);

}  // namespace qen
