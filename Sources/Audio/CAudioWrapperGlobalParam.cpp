// Two-way bindings between parameters of an instance and per-user settings, so that every
// instance of the plug-in shares them.
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamConverter.h"
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamSync.h"
#include "Audio/CAudioParamUpdateData.h"
#include "Audio/CAudioWrapper.h"
#include "Core/CAppData.h"
#include "Core/CConsole.h"
#include "Core/CompressedDataBlock.h"

namespace qen {

// Binds one parameter of an instance to one key of a settings store, in both directions. attach
// records the binding, installs the raw-data check, derives a default text from the parameter's
// default storage, subscribes to parameter updates, loads the stored setting into the parameter,
// and only then listens to the store. updateParam copies store to parameter and onUpdate copies
// parameter to store, each tagging itself as sender so the other side skips the echo. The
// destructor detaches both notifiers.
CAudioWrapper::CGlobalParam::~CGlobalParam() {
  dataListener.setUpdateNotifier(nullptr, nullptr);
  setUpdateNotifier(nullptr, nullptr);
}

void CAudioWrapper::CGlobalParam::attach(CAudioParamCollector* collector, const CString& paramName, CAppData* settings,
                                         const CString& settingsKey, RawDataCheck rawDataCheck) {
  // store, key and check must be set before updateParam below reads them.
  store = settings;
  key = settingsKey;
  check = rawDataCheck;
  param = collector->getParam(paramName);
  {
    // The block ends this sync before the notifier is set and updateParam opens its own.
    CAudioParamSync sync(param, nullptr);
    param->setRawDataCheck(check, &sync);
    const CAudioParamInfo* info = param->getInfo();
    if (info) {
      const CAudioParamStorage& defaults = info->defaultStorage;
      // Element 0 of group 0 of the defaults, or 0.0 when it has none.
      const double value = defaults.getElementValue(0, 0, 0.0);
      const CAudioParamConverter* converter = info->getConverter(0);
      // A Float parameter's default text comes from its converter and a String one's from the
      // string id. A Raw parameter gets no default text here.
      if (info->storageInfo.dtype == CAudioParamStorageInfo::Float && converter)
        defText = converter->convertRealToString(*info, 0, value, &defaults.getData(), CAudioParamConverter::FormatNormal);
      else if (info->storageInfo.dtype == CAudioParamStorageInfo::String)
        defText = defaults.getData().getString(CAudioParamData::toId(value));
    }
  }
  setUpdateNotifier(collector, param);
  // The parameter is already subscribed, but updateParam passes this as sender, so onUpdate skips
  // the load and the setting is not written back.
  updateParam();
  dataListener.setUpdateNotifier(store, &key);
}

void CAudioWrapper::CGlobalParam::updateParam() {
  CAudioParamSync sync(param, nullptr);
  const CAudioParamInfo* info = param->getInfo();
  if (!info) return;
  switch (info->storageInfo.dtype) {
    case CAudioParamStorageInfo::Float: {
      const CAudioParamConverter* converter = info->getConverter(0);
      if (!converter) return;
      bool ok = false;
      // defText is passed as the fallback for the key.
      const double value = converter->convertStringToReal(*info, 0, store->getString(key, defText), &ok);
      // Text the converter rejects leaves the parameter unchanged.
      if (ok) param->setSingleElement(value, this, &sync);
      break;
    }
    case CAudioParamStorageInfo::String:
      param->setStringElement(0, 0, store->getString(key, defText), this, &sync, CAudioParamDist());
      break;
    case CAudioParamStorageInfo::Raw: {
      CByteBuffer data;
      store->getData(key, data, CompressedDataTag::AppDataRaw, false);
      // Nothing stored for the key leaves the parameter unchanged.
      if (data.getCapacity() <= 0) break;
      // Without a check, any non-empty data is accepted.
      if (CErrorCode err = check ? check(data) : CErrorCode()) {
        // The setting is left as it is: nothing here may lose what the user stored.
        CString why;
        isError(std::move(err), why, false);
        const CString line = (CString("Setting '") + key + "' ignored: " + why.trim()).convertToASCII();
        CConsole::writeToLog(reinterpret_cast<const char*>(line.narrowData()));
        break;
      }
      param->moveRawDataElement(0, 0, data, this, &sync, CAudioParamDist());
      break;
    }
    default:
      break;
  }
}

void CAudioWrapper::CGlobalParam::onUpdate(const CUpdateData* data) {
  const auto* update = static_cast<const CAudioParamUpdateData*>(data);
  // Updates this binding sent itself, and updates without a sync, are ignored.
  if (!update || update->sender == this || !update->sync) return;
  const CAudioParamInfo* info = param->getInfo();
  const CAudioParamStorage& values = update->sync->getStorage();
  if (!info || values.getGroupCount() == 0 || values.getElementCount(0) == 0) return;
  // For String and Raw parameters this first element is an id into the storage's data.
  const double value = values.getGroupValues(0)[0];
  CErrorCode err;
  switch (info->storageInfo.dtype) {
    case CAudioParamStorageInfo::Float: {
      const CAudioParamConverter* converter = info->getConverter(0);
      if (converter)
        err = store->setString(key, converter->convertRealToString(*info, 0, value, &values.getData(),
                                                                   CAudioParamConverter::FormatNormal),
                               this);
      break;
    }
    case CAudioParamStorageInfo::String:
      err = store->setString(key, values.getData().getString(CAudioParamData::toId(value)), this);
      break;
    case CAudioParamStorageInfo::Raw:
      // The tag matches the one updateParam reads with.
      err = store->setData(key, values.getData().getRawData(CAudioParamData::toId(value)), this,
                           CompressedDataTag::AppDataRaw);
      break;
    default:
      break;
  }
  // A setting that cannot be written keeps its old value; the parameter keeps the new one.
  if (err) err->echoLines();
}

void CAudioWrapper::CGlobalParam::CDataListener::onUpdate(const CUpdateData* data) {
  // onUpdate writes to the store with the binding as sender, so when owner is that binding the
  // write is not loaded back. An update without data still reloads.
  if (!data || data->sender != owner) owner->updateParam();
}

}  // namespace qen
