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

/// The interface scales the settings window offers (its "UI scale" buttons, 80 % to 125 %).
constexpr double MinInterfaceScale = 0.8;
constexpr double MaxInterfaceScale = 1.25;

/// The content scale factors taken from a host or the desktop (screens at 50 % to 400 %).
constexpr double MinContentScale = 0.5;
constexpr double MaxContentScale = 4.0;

/// A host's or the desktop's content scale factor as the interface takes it: 0 for one that is
/// not a finite positive number, else the nearest factor from MinContentScale to
/// MaxContentScale, so that no window size made from it (by multiplying or dividing) can
/// overflow.
double usableContentScale(double factor) noexcept;

/// The interface scale stored in store under "ui-scale": 1.0 when there is none or when it is
/// not a finite positive number (either decimal separator is taken); a stored scale outside
/// MinInterfaceScale to MaxInterfaceScale is taken as the nearest of the two.
double readInterfaceScale(CAppData& store);

/// Opens the developer console where the platform has one; this one has none, so it opens
/// nothing and succeeds.
CErrorCode openConsole();
/// Closes the developer console; nothing to close on this platform.
void closeConsole();

}  // namespace qen
