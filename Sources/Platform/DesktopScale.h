#pragma once
// How many device pixels a Linux desktop gives one of its logical pixels, from what the desktop
// publishes: the X resource "Xft.dpi" (96 dots per inch being 1), else the environment's
// GDK_SCALE.

namespace qen {

/// The desktop's scale from the text of the X server's resource database (RESOURCE_MANAGER;
/// null or empty: none) and the value of GDK_SCALE (null: unset). A positive "Xft.dpi" gives
/// dpi / 96, else a positive GDK_SCALE its number, else 1; the result is kept within 0.5 to 4.
double desktopScaleFrom(const char* resources, const char* gdkScale) noexcept;

}  // namespace qen
