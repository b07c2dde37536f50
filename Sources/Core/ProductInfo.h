#pragma once
// The product's fixed identity texts, kept in one place.

namespace qen {
namespace ProductInfo {

/// The author's name, shown in the command-line usage header.
constexpr const char* Author = "Kadrin developers";
/// The maker's support e-mail address, named in the advice of error messages.
constexpr const char* SupportEmail = "support@quenvar.com";
constexpr const char* Vendor = "Quenvar";
constexpr const char* Group = "Audio Plug-Ins";
constexpr const char* Format = "VST3";
constexpr const char* Name = "Kadrin";

}  // namespace ProductInfo
}  // namespace qen
