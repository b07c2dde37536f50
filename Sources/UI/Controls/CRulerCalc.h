#pragma once
// The arithmetic of a ruler: turns a value range and a pixel span along the ruled axis into
// tick lines (hairlines) grouped by level and into labels (position and title). The owning
// ruler fills the inputs, calls updatePositions and reads the outputs; every call recomputes
// everything from scratch. All coordinates are pixels along the axis, as doubles.
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CPair.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"
#include "Core/CTarget.h"

namespace qen {

class CUIParam;
class CValueList;

/// See the file comment. A plain value held by its ruler; interface thread only.
class CRulerCalc {
 public:
  /// One tick line: its absolute coordinate, and whether the minor pass made it.
  struct CHairlineItem {
    double position = 0;
    bool isMinor = false;
  };
  /// One candidate set of steps in value units, used for the minor, medium and major passes.
  struct CRulerSteppingItem {
    double minorStep = 0;
    double mediumStep = 0;
    double majorStep = 0;
  };

  /// Longest title a formatted number gives, with its terminator; longer results are cut.
  static constexpr int TitleBufferSize = 64;

  // ---- inputs and outputs (the ruler writes the inputs directly) ----
  double startCoord = 0;  ///< where the maximum sits
  double endCoord = 0;    ///< where the minimum sits
  /// Output: hairlines by level 0 (minor) to 3 (main lines).
  CMap<int, CStructArray<CHairlineItem, 32>> hairlines;
  bool isLabelsLinear = false;  ///< labels are the titles list's items spread evenly
  bool isLog = false;           ///< logarithmic scale
  bool isWaveform = false;      ///< the range fills the half at the start and is mirrored
  double labelSize = 0;         ///< label extent along the axis, pixels
  /// Output: absolute position and title of each label.
  CStructArray<CPair<double, CString>, 32> labels;
  int lineCount = 0;                  ///< lines of the line-count mode (below 2: mode off)
  CUIParam* lineCountParam = nullptr; ///< not owned: formats the line-count titles
  /// Candidate step sets, finest first.
  CArray<CRulerSteppingItem, 32> stepping;
  double minLabelSpacing = 0;  ///< the medium step must leave this many pixels
  double scalePower = 1.0;     ///< exponent applied to the normalised position
  /// Optional list whose item texts replace formatted numbers.
  CTarget<CValueList*> titles;
  double minValue = 0;
  double maxValue = 1.0;
  double visibleStart = 0;  ///< visible part of the axis, line-count mode only
  double visibleEnd = 0;
  /// Output: the value of each label a numeric pass added, parallel to the first labels.
  CArray<double, 32> labelValues;

  CRulerCalc() = default;

  /// The label format: printf text with exactly one conversion of a double ("%%" allowed
  /// elsewhere). Any other text is kept but gives empty titles, and is logged here once.
  void setLabelFormat(const CString& format);
  const CString& getLabelFormat() const noexcept { return labelFormat; }
  /// True when text holds exactly one conversion of a double: flags, a width and a precision
  /// of at most two digits each, then one of f F e E g G; "%%" may stand anywhere.
  static bool isValidLabelFormat(const CString& text);

  /// The coordinate of value: with invert the maximum maps to the end side; with addOrigin the
  /// result is absolute, else relative to the origin.
  double convertValueToCoord(double value, bool invert, bool addOrigin) const;
  /// Recomputes hairlines, labels and label values; vertical for rulers left or right of
  /// their view.
  void updatePositions(bool vertical);
  /// The title of value: the titles list's item, or the number in the label format.
  CString convertValueToTitle(double value);

  // ---- steps of updatePositions ----
  void addMainLabels();
  void addOtherLabels(bool isFirstPass, double fraction, bool vertical, int index);
  void processIntegerLabels(int count);
  void updateLineCountMode(double first, double step, bool isFirstPass);
  void updateLinearPositions();

  // ---- derived by updatePositions ----
  double getOrigin() const noexcept { return origin; }
  double getSpan() const noexcept { return span; }

 private:
  void addLine(int level, double position, bool isMinor);
  void addLabel(double position, const CString& title);
  bool isInRange(double value) const noexcept;
  // Examines one candidate value of a pass: adds its hairline and label when they fit.
  void examineCandidate(double value, int pass, int level, bool vertical, double cMin, double cMax, double cZero,
                        double& lastLine, double& lastLabel);
  // One pass of the line-count mode; false when it added nothing because it would exceed the count.
  bool addLineCountPass(double first, double step, bool isFirstPass);
  CString lineCountTitle(double value) const;

  CString labelFormat;
  bool isLabelFormatValid = false;
  double origin = 0;
  double span = 0;
};

}  // namespace qen
