#pragma once
// Reading the parameters of an event: each value converted as its attribute converts, the
// default when the parameter is missing or has no such form.
#include "Core/CObjectHandlers.h"

namespace qen {

/// The parameter of that name as int; def when missing or not readable as one.
inline int getIntParam(CEventParams& params, const char* name, int def) {
  auto found = params.find(name);
  return found == params.end() ? def : found.value().getInt(def);
}

/// The parameter of that name as bool; def when missing or not readable as one.
inline bool getBoolParam(CEventParams& params, const char* name, bool def) {
  auto found = params.find(name);
  return found == params.end() ? def : found.value().getBool(def);
}

/// The parameter of that name as double; def when missing or not readable as one.
inline double getDoubleParam(CEventParams& params, const char* name, double def) {
  auto found = params.find(name);
  return found == params.end() ? def : found.value().getDouble(def);
}

/// The parameter of that name as text; empty when missing. Valid while the map is unchanged.
inline const CString& getTextParam(CEventParams& params, const char* name) {
  auto found = params.find(name);
  return found == params.end() ? CString::EmptyString : found.value().getString();
}

}  // namespace qen
