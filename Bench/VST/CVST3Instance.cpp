/*
 * Builds the application, a pair of settings stores named after the process id, one initialised
 * VST3 wrapper and a stereo 64-bit block whose input channel 1 holds a ramp. The destructor stops
 * and releases the wrapper, releases the application and deletes the stores' folders.
 */
#include "CVST3Instance.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Core/CApplication.h"
#include "Core/CErrorCode.h"

namespace qen {

using namespace Steinberg;
using namespace Steinberg::Vst;

CVST3Instance::CVST3Instance(int32 frames) : changes(1, 16) {
  Application = new CApplication;
  if (isError(Application->init())) return;
  const std::string product = "vst3-bench-" + std::to_string(getpid());
  local = std::make_unique<CAppDataLocal>("Quenvar", "Tests", product.c_str());
  global = std::make_unique<CAppDataLocal>("Quenvar", "Tests", (product + "-global").c_str());
  auto* made = new CAudioWrapperVST3;
  made->setStores(local.get(), global.get());
  if (made->initialize(nullptr) != kResultOk) {
    made->release();
    return;
  }
  // The wrapper is kept only after initialize succeeded, so the destructor terminates only an
  // initialised one.
  wrapper = made;
  if (isError(block.prepare(ProcessSetup{kRealtime, kSample64, frames, 44100.0}, {2}, {2})) ||
      wrapper->setupProcessing(block.getSetup()) != kResultOk || wrapper->setProcessing(true) != kResultOk)
    return;
  // Sample t gets (t % 100) / 200, a saw from 0 to 0.495; t = 150 gives 0.25.
  for (int32 t = 0; t < frames; ++t) block.getChannel64(kInput, 0, 1)[t] = double(t % 100) / 200.0;
  ready = true;
}

CVST3Instance::~CVST3Instance() {
  if (wrapper) {
    wrapper->setProcessing(false);
    wrapper->terminate();
    wrapper->release();
  }
  Application->release();
  Application = nullptr;
  CObject::SharedObject.reset();
  CObject::Creators.clear();
  for (const auto& store : {local.get(), global.get()}) {
    if (!store) continue;
    const CString path = store->getUserPath();
    std::string folder;
    // The path is copied character by character into a std::string for std::filesystem.
    for (int i = 0; i < path.getLength(); ++i) folder += char(path[i]);
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
}

void CVST3Instance::set(const char* name, double value) {
  if (!wrapper) return;
  // A name the collector does not know changes nothing.
  if (CAudioParam* param = wrapper->getCollector()->getParam("plugin.modMain.modKadrinModule." + CString(name)))
    param->setSingleElement(value, nullptr, nullptr);
}

}  // namespace qen
