/*
 * Keeps a colour's six settings, computes from them a gradient of CColor steps and an optional
 * hover colour, and stores all of it in a stream. update compares the new settings with the stored
 * ones, stores them and recomputes every step; getColor picks the step nearest a position between
 * 0 and 1. readFromStream reads into locals and swaps them in only at the end, so a failed read
 * leaves the previous state; writeToStream writes the same fields in the same order.
 */
#include "UI/CDynamicColorData.h"

#include <climits>
#include <cmath>

#include "Other/CSetStream.h"

namespace qen {

namespace {

// Doubles within this distance count as unchanged in update.
constexpr double Epsilon = 2.220446049250313e-16;  // 2^-52

// Rounds halves away from zero and truncates to an integer.
int roundChannel(double value) { return int(std::round(value)); }

// Splits an 0xRRGGBB value: 0x336699 gives r 51, g 102, b 153.
void channels(int tone, int& r, int& g, int& b) {
  r = (tone >> 16) & 255;
  g = (tone >> 8) & 255;
  b = tone & 255;
}

}  // namespace

CDynamicColorData::CDynamicColorData(int gradientSize, bool isHoverable) {
  // Steps start empty and get colours only from an update whose settings differ from the stored
  // ones.
  for (int i = 0; i < gradientSize; ++i) colors.add() = new CColor;
  if (isHoverable) hoverColor = new CColor;
}

bool CDynamicColorData::update(double newBrightness, double newContrast, double newOpacity, int newTone,
                               int newTone2, int newTone3) {
  // Tones compare exactly and doubles within Epsilon; returning false lets CDynamicColor skip the
  // palette update.
  if (std::fabs(newBrightness - brightness) <= Epsilon && std::fabs(newContrast - contrast) <= Epsilon &&
      std::fabs(newOpacity - opacity) <= Epsilon && newTone == tone && newTone2 == tone2 && newTone3 == tone3)
    return false;
  storeSettings(newBrightness, newContrast, newOpacity, newTone, newTone2, newTone3);
  int r1, g1, b1, r2, g2, b2, r3, g3, b3;
  channels(tone, r1, g1, b1);
  channels(tone2, r2, g2, b2);
  channels(tone3, r3, g3, b3);
  const int n = colors.getItemCount();
  // A single step takes the first tone unblended; with zero steps only the hover colour is set.
  if (n < 2) {
    if (n == 1 && colors[0].get()) colors[0]->assign(r1, g1, b1, contrast, opacity, brightness);
  } else {
    for (int i = 0; i < n; ++i) {
      CColor* step = colors[i].get();
      if (!step) continue;
      // t runs from 0 to 1: with n = 5 the steps sit at 0, 0.25, 0.5, 0.75 and 1.
      const double t = double(i) / double(n - 1);
      int r, g, b;
      // tone3 of -1 means a two-tone gradient; otherwise tone2 sits at t = 0.5, reached exactly
      // through the second half's formula.
      if (tone3 == -1) {
        // Example: r1 = 0, r2 = 255 and t = 0.25 give 63.75, rounded to 64.
        r = roundChannel(r1 + (r2 - r1) * t);
        g = roundChannel(g1 + (g2 - g1) * t);
        b = roundChannel(b1 + (b2 - b1) * t);
      } else if (t < 0.5) {
        r = roundChannel(r1 + (r2 - r1) * 2 * t);
        g = roundChannel(g1 + (g2 - g1) * 2 * t);
        b = roundChannel(b1 + (b2 - b1) * 2 * t);
      } else {
        r = roundChannel(r2 + (r3 - r2) * (t - 0.5) * 2);
        g = roundChannel(g2 + (g3 - g2) * (t - 0.5) * 2);
        b = roundChannel(b2 + (b3 - b2) * (t - 0.5) * 2);
      }
      step->assign(r, g, b, contrast, opacity, brightness);
    }
  }
  // The hover colour uses only the first tone, with brightness raised by 10.
  if (hoverColor) hoverColor->assign(r1, g1, b1, contrast, opacity, brightness + 10.0);
  return true;
}

void CDynamicColorData::storeSettings(double newBrightness, double newContrast, double newOpacity, int newTone,
                                      int newTone2, int newTone3) noexcept {
  brightness = newBrightness;
  contrast = newContrast;
  opacity = newOpacity;
  tone = newTone;
  tone2 = newTone2;
  tone3 = newTone3;
}

CColor* CDynamicColorData::getColor(double position) const {
  const int n = colors.getItemCount();
  if (n == 0) return nullptr;
  // Example: n = 5 and position 0.3 give round(1.2) = 1; a position rounding outside the steps,
  // such as 1.2 giving 5, falls back to step 0.
  const double scaled = std::round(position * (n - 1));
  const int index = scaled >= 0 && scaled < n ? int(scaled) : 0;
  return colors[index].get();
}

CErrorCode CDynamicColorData::readFromStream(CInputStream& stream) {
  double newBrightness = 0, newContrast = 0, newOpacity = 0;
  int newTone = 0, newTone2 = 0, newTone3 = 0, count = 0;
  if (auto err = stream.readDouble(newBrightness)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream.readDouble(newContrast)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream.readDouble(newOpacity)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream.readInt32(newTone)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream.readInt32(newTone2)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream.readInt32(newTone3)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream.readInt32(count)) return QEN_ERR(std::move(err), getFullName(), "");
  // The upper bound keeps count * StoredBytes from overflowing int in the check below.
  if (count < 0 || count > INT_MAX / CColor::StoredBytes)
    return QEN_ERR({}, getFullName(), "@qenstr_CDynamicColorData_readFromStream_BadCount Bad gradient step count %1.",
                   CString::itos(count));
  bool confirmed = false;
  // Checks the stream against the size of all steps before any step is allocated.
  if (auto err = CSetStream::checkAvailable(stream, count * CColor::StoredBytes, confirmed))
    return QEN_ERR(std::move(err), getFullName(), "@qenstr_CDynamicColorData_readFromStream_BadCount Bad gradient step count %1.",
                   CString::itos(count));
  CInitArray<CPtrKeeper<CColor*>, 32> steps;
  for (int i = 0; i < count; ++i) {
    CPtrKeeper<CColor*> step(new CColor);
    if (auto err = step->readFromStream(stream)) return QEN_ERR(std::move(err), getFullName(), "");
    steps.add() = step.detach();
    // An add whose count did not grow is reported as out of memory.
    if (steps.getItemCount() != i + 1)
      return QEN_ERR({}, getFullName(), "@qenstr_CDynamicColorData_readFromStream_OutOfMemory Out of memory.");
  }
  int hasHover = 0;
  // Any nonzero flag means a stored hover colour follows.
  if (auto err = stream.readByte(hasHover)) return QEN_ERR(std::move(err), getFullName(), "");
  CPtrKeeper<CColor*> hover;
  if (hasHover) {
    hover = new CColor;
    if (auto err = hover->readFromStream(stream)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  storeSettings(newBrightness, newContrast, newOpacity, newTone, newTone2, newTone3);
  // Steps and hover are replaced only after every read succeeded.
  colors = std::move(steps);
  hoverColor = std::move(hover);
  return {};
}

CErrorCode CDynamicColorData::writeToStream(COutputStream& stream) const {
  if (auto err = CSetStream::writeDouble(stream, brightness)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = CSetStream::writeDouble(stream, contrast)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = CSetStream::writeDouble(stream, opacity)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream.writeDWord32LE(tone)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream.writeDWord32LE(tone2)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream.writeDWord32LE(tone3)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream.writeDWord32LE(colors.getItemCount())) return QEN_ERR(std::move(err), getFullName(), "");
  for (int i = 0; i < colors.getItemCount(); ++i) {
    const CColor* step = colors[i].get();
    // A null step fails the write, because a reader expects exactly the count just written.
    if (!step)
      return QEN_ERR({}, getFullName(), "@qenstr_CDynamicColorData_writeToStream_NoColor Gradient step %1 is missing.",
                     CString::itos(i));
    if (auto err = step->writeToStream(stream)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (auto err = stream.writeByte(hoverColor ? 1 : 0)) return QEN_ERR(std::move(err), getFullName(), "");
  if (hoverColor)
    if (auto err = hoverColor->writeToStream(stream)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
