// Kadrin.vst3's editor view as a host sees it: the module installs the editor's factory, so its
// controller makes an editor view for "editor", sized to the plug-in's window.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Core/StreamTestSupport.h"
#include "HostedKadrin.h"
#include "kadrin-host/CHostModule.h"
#include "pluginterfaces/gui/iplugview.h"

using namespace Steinberg;

namespace qen::test {
namespace {

const std::string Bundle = KADRIN_BUNDLE;

TEST(KadrinEditor, TheControllerMakesAnEditorViewForTheX11EmbedPlatform) {
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(Bundle.c_str())), "<success>");
  {
    CHostedKadrin kadrin(module);
    ASSERT_TRUE(kadrin.component && kadrin.controller);
    ASSERT_EQ(kadrin.component->initialize(nullptr), kResultOk);
    EXPECT_FALSE(kadrin.controller->createView("settings"));
    IPlugView* view = kadrin.controller->createView(Vst::ViewType::kEditor);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported("NSView"), kResultFalse);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), 446);
    EXPECT_EQ(size.getHeight(), 163);
    // No frame with a run loop: the view stays detached.
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(std::uintptr_t(0x400001)), kPlatformTypeX11EmbedWindowID),
              kResultFalse);
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(view->release(), 0u);
  }
  EXPECT_EQ(messageOf(module.unload()), "<success>");
}

}  // namespace
}  // namespace qen::test
