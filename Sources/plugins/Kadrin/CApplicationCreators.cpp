// The creators table of the module: every creatable tag with its class. Tags whose class is
// not part of the module yet have no row; such a tag is created as a plain object.
#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioProcessBypassStateDef.h"
#include "Audio/CAudioProcessDef.h"
#include "Audio/CAudioProcessLinkDef.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"
#include "Audio/Processes/CAudioParamFilterBypassGroupSoloDef.h"
#include "Audio/Processes/CModBypassDef.h"
#include "Audio/Processes/CModKadrinDef.h"
#include "Audio/Processes/CModNodeDef.h"
#include "Audio/Processes/CModOutputDef.h"
#include "Core/CApplication.h"
#include "Core/CAttrDoubler.h"
#include "Core/CSharedAttribute.h"
#include "Core/CTimer.h"
#include "Other/CParamInterfaceUni.h"
#include "UI/CGlobalSettings.h"
#include "UI/CIntervalTimer.h"
#include "UI/CColorSwatch.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CButtonAB.h"
#include "UI/Controls/CCaption.h"
#include "UI/Controls/CColorFill.h"
#include "UI/Controls/CColorPicker.h"
#include "UI/Controls/CControlSurface.h"
#include "UI/Controls/CControlSurfaceLayer.h"
#include "UI/Controls/CFrame.h"
#include "UI/Controls/CGradient.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CLastCheckDate.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/CPluginInfoList.h"
#include "UI/Controls/CSpotlightBase.h"
#include "UI/Controls/CStatusLineController.h"
#include "UI/Controls/CWinDrag.h"
#include "UI/Controls/CWinErrorMessage.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicPalette.h"
#include "UI/CControlArray.h"
#include "UI/CDynListPresets.h"
#include "UI/CDynListValueList.h"
#include "UI/CDynListWhatsNew.h"
#include "UI/Controls/CParamGroupController.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CPluginControl.h"
#include "UI/CPresetManager.h"
#include "UI/Controls/CHistory.h"
#include "UI/Controls/CQuickPresetSelector.h"
#include "UI/CStateSwitch.h"
#include "UI/CStdEventBridge.h"
#include "UI/CUIParam.h"
#include "UI/CTextView.h"
#include "UI/CValueList.h"
#include "UI/CValueListAudio.h"
#include "UI/CStyle.h"
#include "UI/CUpdateTimer.h"
#include "UI/CURLOpener.h"
#include "UI/CUpdateTimerGroup.h"
#include "UI/CView.h"
#include "UI/CViewColorSlot.h"
#include "UI/CViewCommand.h"
#include "UI/CViewState.h"
#include "UI/CVizExchange.h"
#include "UI/CWindowCloser.h"
#include "UI/CWindowOpener.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CRuler.h"
#include "UI/Controls/CSelectorFPS.h"
#include "UI/Controls/CSelectorScale.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

namespace qen {

// Each row gives a tag, the function that makes its object and the function that registers its
// handlers; the all-null row ends the table, and addApplicationCreators in the tests stops at the
// first row whose create is null. Rows run in ascending byte order of tag. Two tags may make the
// same class (ui:frame and ui:shadow both make CFrame), and several tags make a plain CObject. The
// handler column is not always the made class's own: ui:color-fill makes a CColorFill but
// registers CView's handlers, and ui:control-surface registers CControlSurfaceEvents's.
const CApplication::CCreatorRow CApplication::Creators[] = {
    {"audio:audio-env", &CAudioEnv::create, &CObject::registerHandlers},
    {"audio:cctable", &CAudioCCTable::create, &CObject::registerHandlers},
    {"audio:cvt-enum", &CAudioParamConverterEnum::create, &CAudioParamConverterEnum::registerHandlers},
    {"audio:cvt-freq", &CAudioParamConverterFreq::create, &CObject::registerHandlers},
    {"audio:cvt-gain", &CAudioParamConverterGain::create, &CObject::registerHandlers},
    {"audio:cvt-percent", &CAudioParamConverterPercent::create, &CObject::registerHandlers},
    {"audio:cvt-real", &CAudioParamConverterReal::create, &CObject::registerHandlers},
    {"audio:cvt-text", &CAudioParamConverterText::create, &CObject::registerHandlers},
    {"audio:cvt-time", &CAudioParamConverterTime::create, &CObject::registerHandlers},
    {"audio:ext-param", &CAudioExtParam::create, &CObject::registerHandlers},
    {"audio:ext-param-list", &CAudioExtParamList::create, &CObject::registerHandlers},
    {"audio:interface-base", &CAudioInterfaceBase::create, &CAudioInterfaceBase::registerHandlers},
    {"audio:interface-client", &CAudioInterfaceClient::create, &CAudioInterfaceClient::registerHandlers},
    {"audio:modBypass", &CModBypass_create, &CModBypass_registerHandlers},
    {"audio:modKadrin", &CModKadrin_create, &CModKadrin_registerHandlers},
    {"audio:modNode", &CModNode_create, &CModNode_registerHandlers},
    {"audio:modOutput", &CModOutput_create, &CModOutput_registerHandlers},
    {"audio:param", &CAudioParamDef::create, &CObject::registerHandlers},
    {"audio:param-alloc", &CAudioParamAllocDef::create, &CObject::registerHandlers},
    {"audio:param-collector", &CAudioParamCollector::create, &CObject::registerHandlers},
    {"audio:param-filter-bypass-group-solo", &CAudioParamFilterBypassGroupSoloDef::create, &CObject::registerHandlers},
    {"audio:param-registry", &CAudioParamRegistry::create, &CObject::registerHandlers},
    {"audio:param-remap", &CAudioParamRemapDef::create, &CObject::registerHandlers},
    {"audio:process-bypass-state", &CAudioProcessBypassStateDef::create, &CObject::registerHandlers},
    {"audio:process-def", &CAudioProcessDef::create, &CObject::registerHandlers},
    {"audio:process-link", &CAudioProcessLinkDef::create, &CObject::registerHandlers},
    {"audio:viz-collector", &CAudioVizCollector::create, &CObject::registerHandlers},
    {"brushset", &CBrushSetObject::create, &CBrushSetObject::registerHandlers},
    {"core:attr-doubler", &CAttrDoubler::create, &CAttrDoubler::registerHandlers},
    {"core:object", &CObject::create, &CObject::registerHandlers},
    {"core:shared-attribute", &CSharedAttribute::create, &CSharedAttribute::registerHandlers},
    {"core:timer", &CTimer::create, &CTimer::registerHandlers},
    {"font", &CFontObject::create, &CObject::registerHandlers},
    {"imageset", &CImageSetObject::create, &CImageSetObject::registerHandlers},
    {"other:param-interface-base-connector-uni", &CParamInterfaceBaseConnectorUni::create, &CObject::registerHandlers},
    {"other:param-interface-client-connector-uni", &CParamInterfaceClientConnectorUni::create,
     &CParamInterfaceClientConnector::registerHandlers},
    {"ui:button-ab", &CButtonAB::create, &CButtonAB::registerHandlers},
    {"ui:button-base", &CButton::create, &CButton::registerHandlers},
    {"ui:caption", &CCaption::create, &CCaption::registerHandlers},
    {"ui:color-fill", &CColorFill::create, &CView::registerHandlers},
    {"ui:color-picker", &CColorPicker::create, &CColorPicker::registerHandlers},
    {"ui:color-swatch", &CColorSwatch::create, &CObject::registerHandlers},
    {"ui:control-array", &CControlArray::create, &CControlArray::registerHandlers},
    {"ui:control-surface", &CControlSurface::create, &CControlSurfaceEvents::registerHandlers},
    {"ui:control-surface-layer", &CControlSurfaceLayer::create, &CControlSurfaceLayer::registerHandlers},
    {"ui:cs-point", &CObject::create, &CObject::registerHandlers},
    {"ui:dynamic-color", &CDynamicColor::create, &CDynamicColor::registerHandlers},
    {"ui:dynamic-palette", &CDynamicPalette::create, &CObject::registerHandlers},
    {"ui:dynlist-presets", &CDynListPresets::create, &CDynListPresets::registerHandlers},
    {"ui:dynlist-value-list", &CDynListValueList::create, &CDynListValueList::registerHandlers},
    {"ui:dynlist-whats-new", &CDynListWhatsNew::create, &CObject::registerHandlers},
    {"ui:frame", &CFrame::create, &CView::registerHandlers},
    {"ui:global-settings", &CGlobalSettings::create, &CGlobalSettings::registerHandlers},
    {"ui:history", &CHistory::create, &CHistory::registerHandlers},
    {"ui:interval-timer", &CIntervalTimer::create, &CIntervalTimer::registerHandlers},
    {"ui:knob", &CKnob::create, &CKnob::registerHandlers},
    {"ui:knob-labels", &CKnobLabels::create, &CKnobLabels::registerHandlers},
    {"ui:last-check-date", &CLastCheckDate::create, &CLastCheckDate::registerHandlers},
    {"ui:overlay-gradient", &CGradient::create, &CView::registerHandlers},
    {"ui:param-bridge", &CParamBridge::create, &CParamBridge::registerHandlers},
    {"ui:param-data", &CObject::create, &CObject::registerHandlers},
    {"ui:param-group-controller", &CParamGroupController::create, &CParamGroupController::registerHandlers},
    {"ui:param-group-selector", &CParamGroupSelector::create, &CParamGroupSelector::registerHandlers},
    {"ui:picture", &CPicture::create, &CView::registerHandlers},
    {"ui:plugin-control", &CPluginControl::create, &CPluginControl::registerHandlers},
    {"ui:plugin-infolist", &CPluginInfoList::create, &CPluginInfoList::registerHandlers},
    {"ui:preset-manager", &CPresetManager::create, &CPresetManager::registerHandlers},
    {"ui:quick-preset-selector", &CQuickPresetSelector::create, &CQuickPresetSelector::registerHandlers},
    {"ui:readout", &CReadOut::create, &CReadOut::registerHandlers},
    {"ui:ruler", &CRuler::create, &CRuler::registerHandlers},
    {"ui:scroller-bar", &CScrollerBar::create, &CScrollerBar::registerHandlers},
    {"ui:selector-fps", &CSelectorFPS::create, &CSelectorFPS::registerHandlers},
    {"ui:selector-scale", &CSelectorScale::create, &CSelectorScale::registerHandlers},
    {"ui:shadow", &CFrame::create, &CView::registerHandlers},
    {"ui:spotlight-base", &CSpotlightBase::create, &CView::registerHandlers},
    {"ui:state-data", &CObject::create, &CObject::registerHandlers},
    {"ui:state-switch", &CStateSwitch::create, &CObject::registerHandlers},
    {"ui:status-line-controller", &CStatusLineController::create, &CView::registerHandlers},
    {"ui:style", &CStyle::create, &CStyle::registerHandlers},
    {"ui:textview", &CTextView::create, &CTextView::registerHandlers},
    {"ui:textview-br", &CObject::create, &CObject::registerHandlers},
    {"ui:textview-p", &CObject::create, &CObject::registerHandlers},
    {"ui:ui-event-bridge", &CStdEventBridge::create, &CObject::registerHandlers},
    {"ui:ui-param", &CUIParam::create, &CUIParam::registerHandlers},
    {"ui:ui-param-controller", &CUIParamController::create, &CUIParamController::registerHandlers},
    {"ui:update-timer", &CUpdateTimer::create, &CUpdateTimer::registerHandlers},
    {"ui:update-timer-group", &CUpdateTimerGroup::create, &CUpdateTimerGroup::registerHandlers},
    {"ui:url-opener", &CURLOpener::create, &CURLOpener::registerHandlers},
    {"ui:value-list", &CValueListAudio::create, &CValueListAudio::registerHandlers},
    {"ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers},
    {"ui:view", &CView::create, &CView::registerHandlers},
    {"ui:view-color-slot", &CViewColorSlot::create, &CObject::registerHandlers},
    {"ui:view-command", &CViewCommand::create, &CObject::registerHandlers},
    {"ui:view-state", &CViewState::create, &CObject::registerHandlers},
    {"ui:viz-exchange", &CVizExchange::create, &CVizExchange::registerHandlers},
    {"ui:win-error-message", &CWinErrorMessage::create, &CWinErrorMessage::registerHandlers},
    {"ui:window-closer", &CWindowCloser::create, &CWindowCloser::registerHandlers},
    {"ui:window-drag", &CWinDrag::create, &CView::registerHandlers},
    {"ui:window-opener", &CWindowOpener::create, &CWindowOpener::registerHandlers},
    {"ui:window-renderer", &CWindowRenderer::create, &CWindowRenderer::registerHandlers},
    {"ui:window-shared-data", &CWindowSharedData::create, &CObject::registerHandlers},
    {nullptr, nullptr, nullptr},
};

}  // namespace qen
