#pragma once
// The interface scale as the interface code reads it: the factor by which the interface is
// enlarged, fixed by start-up from the local setting "ui-scale" (1.0 until then). One place
// to read it, so the interface follows the application's own settings record.
namespace qen {

/// The current interface scale; 1.0 until start-up (or a test) sets it. Interface thread.
double getInterfaceScale() noexcept;
/// Sets the interface scale; start-up sets it once, tests set it directly.
void setInterfaceScale(double scale) noexcept;

}  // namespace qen
