#pragma once
// The start and the end of the application inside the module, and the settings that start-up
// reads once for the whole module.
#include "Core/CApplication.h"
#include "Core/CErrorCode.h"

namespace qen {

class CAppData;
class CString;

/// The interface scale, by which the interface is enlarged (1.0 until start-up sets it; tests set it directly).
extern double LocalSettings;

/// What the module gives AppInit of the layers above the core: the application's tables and
/// the start of its file dialogs.
struct CAppStartup {
  /// The creators table and the resource table that CApplication::init registers.
  const CApplication::CCreatorRow* creators;
  const CApplication::CResourceRow* resources;
  /// Starts the file dialogs with the title of their windows (CFileDialog::init on FileDialog).
  CErrorCode (*initFileDialogs)(const CString& title);
  /// The shared tree's parts built at their first use (CApplication::InterfaceParts); none when null.
  const char* const* interfaceParts = nullptr;
};

/// Starts the application, once, on the thread that loads the module: sets LocalSettings from
/// the stored interface scale, starts the file dialogs with the title "Quenvar Kadrin VST3 ",
/// then makes Application and runs its init with startup's tables. On an error no application
/// is left (Application is null) and the error is returned; a shared tree that fails to load
/// is only logged. Computes in round-to-nearest and gives the caller its rounding mode back.
CErrorCode AppInit(const CAppStartup& startup);
/// Releases the application AppInit made, if there is one, and clears Application; nothing
/// after a failed AppInit. Computes in round-to-nearest like AppInit.
void AppDeinit();

/// The interface scale stored in store under "ui-scale": 1.0 when there is none or when it is
/// not a finite positive number (either decimal separator is taken).
double readInterfaceScale(CAppData& store);

/// Opens the developer console where the platform has one; this one has none, so it opens
/// nothing and succeeds.
CErrorCode openConsole();
/// Closes the developer console; nothing to close on this platform.
void closeConsole();

}  // namespace qen
