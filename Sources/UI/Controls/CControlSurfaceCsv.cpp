// Import and export of the current layer's points as CSV files: the file dialogs, the saved
// table (one row per point, sorted by frequency) and the load that replaces the points as one
// undo entry. "csv-table-format" chooses curves (1: frequency and value through "ui-param-xy")
// or bands (2: frequency, gain, bandwidth, dyn and filter type); any other value switches it off.
#include <cmath>

#include "Core/CReplaceFileWriter.h"
#include "UI/CCSVTable.h"
#include "UI/CFileDialog.h"
#include "UI/CMinMax.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CControlSurfaceEvents.h"
#include "UI/EventParams.h"

namespace qen {

using C = CControlSurfaceEvents;

namespace {

// Frequencies a table may hold, both ends excluded.
constexpr double LowestFreq = 19.99;
constexpr double HighestFreq = 20000.01;

bool isTableFreq(const CString& text, double& freq) {
  bool ok = false;
  freq = text.getDouble(0, &ok);
  return ok && freq > LowestFreq && freq < HighestFreq;
}

// The automation value of a text through the parameter's own converter.
double automationOf(CUIParam* param, const CString& text, int valueIndex) {
  const CParamBridge* bridge = param->getBridge();
  if (!bridge) return text.getDouble(0);
  return bridge->convertRealToAutomationValue(bridge->convertStringToRealValue(text, valueIndex), valueIndex);
}

}  // namespace

// Static trampoline registered for the "csv-load" event: it casts the object to this class, runs
// onCSVLoad and wraps any error with the object's full name. The other three trampolines below
// follow the same pattern.
CErrorCode C::_onCSVLoad(CObject* object) {
  if (auto err = static_cast<C*>(object)->onCSVLoad()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_onCSVSave(CObject* object) {
  if (auto err = static_cast<C*>(object)->onCSVSave()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

// The perform handlers receive the dialog's chosen file in params; CFileDialog::chosenFile reads
// it back out.
CErrorCode C::_onPerformCSVLoad(CObject* object, CEventParams& params) {
  if (auto err = static_cast<C*>(object)->onPerformCSVLoad(params))
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_onPerformCSVSave(CObject* object, CEventParams& params) {
  if (auto err = static_cast<C*>(object)->onPerformCSVSave(params))
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::onCSVLoad() {
  if (auto err = openCSVDialog(false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onCSVSave() {
  if (auto err = openCSVDialog(true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// One request serves both directions; only the mode, the event name and the title differ. The
// filter offers the "csv" extension in both cases.
CErrorCode C::openCSVDialog(bool isSave) {
  CFileDialog::CCreateDialogParams request;
  request.mode = isSave ? CFileDialog::Save : CFileDialog::Open;
  request.filters[CString("csv")] = CString("Comma-separated values file");
  request.eventName = isSave ? "on-csv-save" : "on-csv-load";
  request.title = CString(isSave ? "Save Table" : "Load Table");
  if (auto err = CFileDialog::createDialog(this, request)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onPerformCSVSave(CEventParams& params) {
  // The format is read again on each save, so a change to the attribute applies to the next save.
  // Any value other than 1 or 2 returns without error and writes nothing.
  const int format = getStringAttribute("csv-table-format").getInt(0);
  if (format != 1 && format != 2) return {};
  // With no current layer, or a layer missing its min/max on either axis, nothing is saved and no
  // error is reported.
  if (!isLayerIndex(currentLayer)) return {};
  CCSLayerStruct& layer = layers[currentLayer];
  if (!layer.minMaxX.get() || !layer.minMaxY.get()) return {};

  CCSVTable table;
  // The table gets one row per point. A missing param leaves its cell out, so a row can have fewer
  // columns than the format lists.
  for (int point = 0; point < layer.pointCount; ++point) {
    const int row = table.addRow();
    auto cell = [&](int column, CUIParam* param, int valueIndex) {
      if (!param) return;
      CString text;
      param->getStringValue(point, text, 3, -1, valueIndex);
      table.addValue(row, column, text);
    };
    if (format == 1) {
      // In format 1, column 0 holds element 0 of paramXY and column 1 holds element 1.
      cell(0, layer.paramXY, 0);
      cell(1, layer.paramXY, 1);
    } else {
      cell(0, layer.paramX, 0);
      cell(1, layer.paramY, 0);
      cell(2, layer.paramBW, 0);
      cell(3, layer.paramDyn, 0);
      cell(4, layer.paramFilterMode, 0);
    }
  }
  // Rows are sorted on column 0, the frequency, so the file order does not depend on the order of
  // the points.
  table.sortBy(0, true);

  // The table goes to a new file that replaces the target only once it is complete.
  const CString text = table.getAsString();
  CReplaceFileWriter writer;
  // Open, write and commit stop at the first failure. Any failure is echoed and reported through
  // the "error-csv-save" command. The method itself returns no error unless that command fails.
  CErrorCode failed = writer.open(CFileDialog::chosenFile(params));
  if (!failed)
    failed = text.isWideChar() ? writer.writeTextInner(text.wideData(), false) : writer.writeTextInner(text.narrowData(), false);
  if (!failed) failed = writer.commit();
  if (failed) {
    failed->echoLines();
    if (auto err = runCommand(CString("error-csv-save"), nullptr)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode C::onPerformCSVLoad(CEventParams& params) {
  const int format = getStringAttribute("csv-table-format").getInt(0);
  // As on save, any format other than 1 or 2 ends the load before the file is read.
  if (format != 1 && format != 2) return {};

  CCSVTable table;
  CErrorCode why;
  // A file that fails to load is reported through "error-csv-load" and returns no error. The
  // reason is echoed only when one was given.
  if (!table.loadFromFile(CFileDialog::chosenFile(params), &why)) {
    // The user's points stay as they are.
    if (why) why->echoLines();
    if (auto err = runCommand(CString("error-csv-load"), nullptr)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  // Format 1 guarantees points at both ends. A row within 0.01 of 20 or 20000 counts as present;
  // otherwise a row with value 0.0 is appended. Example: rows at 20.005 and 1000 set hasLow, so
  // only "20000.0, 0.0" is added.
  if (format == 1) {
    bool hasLow = false, hasHigh = false;
    for (int row = 0; row < table.getRowCount(); ++row) {
      double freq = 0;
      if (!isTableFreq(table.getValue(row, 0), freq)) continue;
      if (std::fabs(freq - 20) < 0.01) hasLow = true;
      if (std::fabs(freq - 20000) < 0.01) hasHigh = true;
    }
    if (!hasLow) {
      const int row = table.addRow();
      table.addValue(row, 0, CString("20.0"));
      table.addValue(row, 1, CString("0.0"));
    }
    if (!hasHigh) {
      const int row = table.addRow();
      table.addValue(row, 0, CString("20000.0"));
      table.addValue(row, 1, CString("0.0"));
    }
  }
  // The rows are sorted before records are built, so the duplicate rule below keeps the later row
  // in sorted order. The end rows added above fall into place by frequency.
  table.sortBy(0, true);

  // The layer may be null here. Records are still built, and the null is handled only after
  // freeform mode is switched off.
  CCSLayerStruct* layer = isLayerIndex(currentLayer) ? &layers[currentLayer] : nullptr;
  CStructArray<CPointData, 32> records;
  for (int row = 0; row < table.getRowCount(); ++row) {
    const int cells = table.getCellCount(row);
    double freq = 0;
    // Rows with fewer than two cells, or a frequency outside the accepted range, are skipped in
    // both formats.
    if (cells < 2 || !isTableFreq(table.getValue(row, 0), freq)) continue;
    if (format == 1) {
      // Of rows closer than 0.01 Hz the last one wins.
      for (int i = records.getItemCount() - 1; i >= 0; --i)
        if (std::fabs(records[i].freq - freq) < 0.01) records.erase(i);
      // In format 1 the value stays as text and is later converted through element 1 of paramXY's
      // own converter.
      CPointData& record = records.add();
      record.freq = freq;
      record.valueText = table.getValue(row, 1);
      continue;
    }
    bool isGain = false, isBandwidth = false, isDyn = false;
    const double gain = table.getValue(row, 1).getDouble(0, &isGain);
    const double bandwidth = table.getValue(row, 2).getDouble(0, &isBandwidth);
    // Format 2 needs the frequency, gain and bandwidth all to parse. A row such as "1000,abc,1" is
    // skipped.
    if (cells < 3 || !isGain || !isBandwidth) continue;
    CPointData& record = records.add();
    record.freq = freq;
    record.value1 = gain;
    record.value2 = bandwidth;
    // A dyn cell that does not parse becomes 0. A missing dyn column takes paramDyn's default real
    // value, or 0 when there is no layer or no paramDyn.
    if (cells > 3) {
      const double dyn = table.getValue(row, 3).getDouble(0, &isDyn);
      record.value3 = isDyn ? dyn : 0;
    } else {
      record.value3 = layer && layer->paramDyn ? layer->paramDyn->getDefRealValue(0, 0) : 0;
    }
    // Without a fifth column the filter type defaults to the text "Peaking".
    record.filterType = cells > 4 ? table.getValue(row, 4) : CString("Peaking");
  }

  // A layer takes no more points than it can hold: the records beyond are dropped.
  int pointCount = 0, maximum = 0;
  // Trimming happens only if the count query succeeds. It erases records from the end of the
  // sorted list. Example: maximum 8 with 10 records keeps the first 8.
  CErrorCode noCount = getPointCount(currentLayer, pointCount, maximum, -1);
  if (!isError(std::move(noCount)) && layer) {
    while (records.getItemCount() > maximum) records.erase(records.getItemCount() - 1);
  }

  // Freeform drawing is switched off before anything is written. An error here aborts the load
  // with no points changed.
  if (auto err = setFreeformDrawingMode(currentLayer, false)) return QEN_ERR(std::move(err), getFullName(), "");
  if (!layer) return {};
  const int count = records.getItemCount();
  // Only existing params are written: format 1 touches only paramXY, and format 2 touches the five
  // band params.
  CUIParam* const curveParams[] = {layer->paramXY};
  CUIParam* const bandParams[] = {layer->paramX, layer->paramY, layer->paramBW, layer->paramDyn, layer->paramFilterMode};
  CArray<CUIParam*, 32> written;
  if (format == 1) {
    for (CUIParam* param : curveParams)
      if (param) written.add(param);
  } else {
    for (CUIParam* param : bandParams)
      if (param) written.add(param);
  }
  // Every written param, and paramCount, is registered with undo before it changes, so the single
  // submit below reverts the whole load.
  for (int i = 0; i < written.getItemCount(); ++i) undo.registerParamChange(written[i]);
  if (layer->paramCount) {
    undo.registerParamChange(layer->paramCount);
    layer->paramCount->setRealValue(0, CSubDouble(double(count)), -1);
  }
  // Without a count parameter a parameter's elements are the points: the list is replaced.
  const bool isReplacing = !layer->paramCount;
  // With zero records the loop does nothing, so only paramCount (if present) changes.
  for (int i = 0; i < written.getItemCount() && count > 0; ++i) {
    CUIParam* param = written[i];
    CArray<CSubDouble, 32> values;
    // Each record becomes one CSubDouble. Numbers are turned into text with ftos and then passed
    // through the param's string-to-real and real-to-automation converters.
    for (int r = 0; r < count; ++r) {
      const CPointData& record = records[r];
      CSubDouble& value = values.add();
      value = CSubDouble();
      if (param == layer->paramXY) {
        value[0] = automationOf(param, CString::ftos(record.freq, 4), 0);
        value[1] = automationOf(param, record.valueText, 1);
      } else if (param == layer->paramX) {
        value[0] = automationOf(param, CString::ftos(record.freq, 4), 0);
      } else if (param == layer->paramY) {
        value[0] = automationOf(param, CString::ftos(record.value1, 4), 0);
      } else if (param == layer->paramBW) {
        value[0] = automationOf(param, CString::ftos(record.value2, 4), 0);
      } else if (param == layer->paramDyn) {
        value[0] = automationOf(param, CString::ftos(record.value3, 4), 0);
      } else {
        // The only band param left is paramFilterMode, which receives the filter type text.
        value[0] = automationOf(param, record.filterType, 0);
      }
    }
    // Writes count values starting at element 0. isReplacing decides whether the param's element
    // list is replaced.
    param->setAutomationValues(0, count, &values[0], isReplacing, -1);
  }
  // All changes registered above become one undo entry, named for the CSV load.
  undo.submit(CString("CSV file load"));
  return {};
}

}  // namespace qen
