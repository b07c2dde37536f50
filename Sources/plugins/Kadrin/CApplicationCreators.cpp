// The creators table of the module: every creatable tag with its class. Tags whose class is
// not part of the module yet have no row; such a tag is created as a plain object.
#include "Core/CApplication.h"
#include "Core/CAttrDoubler.h"
#include "Core/CSharedAttribute.h"
#include "Core/CTimer.h"
#include "UI/CStdEventBridge.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

namespace qen {

const CApplication::CCreatorRow CApplication::Creators[] = {
    {"brushset", &CBrushSetObject::create, &CBrushSetObject::registerHandlers},
    {"core:attr-doubler", &CAttrDoubler::create, &CAttrDoubler::registerHandlers},
    {"core:object", &CObject::create, &CObject::registerHandlers},
    {"core:shared-attribute", &CSharedAttribute::create, &CSharedAttribute::registerHandlers},
    {"core:timer", &CTimer::create, &CTimer::registerHandlers},
    {"font", &CFontObject::create, &CObject::registerHandlers},
    {"imageset", &CImageSetObject::create, &CImageSetObject::registerHandlers},
    {"ui:param-data", &CObject::create, &CObject::registerHandlers},
    {"ui:state-data", &CObject::create, &CObject::registerHandlers},
    {"ui:textview-p", &CObject::create, &CObject::registerHandlers},
    {"ui:ui-event-bridge", &CStdEventBridge::create, &CObject::registerHandlers},
    {nullptr, nullptr, nullptr},
};

}  // namespace qen
