#include "plugins/Kadrin/CStaticInit.h"

#include "Formats/CLAP/CAudioWrapperCLAP.h"
#include "Formats/CLAP/CAudioWrapperCLAPEditor.h"
#include "Formats/VST3/CAudioWrapperVST3.h"
#include "Formats/VST3/CAudioWrapperVST3Editor.h"
#include "Core/Application.h"
#include "Core/CFPUState.h"
#include "Core/CHostHeldCount.h"
#include "Core/CObject.h"
#include "Core/CSystem.h"
#include "Core/InitOrder.h"
#include "Platform/ModuleLoadPages.h"
#include "UI/CFileDialog.h"

namespace qen {

namespace {

// The first of the module's initialisers (this file comes first in its link): the code that
// start-up, the first instance and its first block run, and the data they read, are mapped
// before any of it runs.
__attribute__((constructor(InitOrder::Foundation))) void mapLoadPagesFirst() { mapLoadPagesAhead(); }

CErrorCode initFileDialogs(const CString& title) { return FileDialog->init(title); }

const CAppStartup ModuleStartup{CApplication::Creators, CApplication::Resources, &initFileDialogs,
                                CApplication::InterfaceParts};

}  // namespace

CObject* CStaticInit::SharedTreeLeftInPlace = nullptr;

CStaticInit::CStaticInit() {
  CFPUState guard;
  if (auto err = AppInit(ModuleStartup)) CSystem::echoErrorCodeInfo(std::move(err));
  CAudioWrapperVST3::setEditorFactory(&CAudioWrapperVST3Editor::create);
  CAudioWrapperCLAP::setEditorFactory(&CAudioWrapperCLAPEditor::create);
}

CStaticInit::~CStaticInit() {
  // A host exiting with effects, views or the factory still alive may release them after this
  // (or still be processing): the application and the shared tree they stand on stay.
  if (CHostHeldCount::beginStaticTeardown()) {
    SharedTreeLeftInPlace = CObject::SharedObject.detach();
    return;
  }
  CAudioWrapperVST3::setEditorFactory(nullptr);
  CAudioWrapperCLAP::setEditorFactory(nullptr);
  AppDeinit();
}

__attribute__((init_priority(InitOrder::Start))) CStaticInit StaticInitObj;

}  // namespace qen
