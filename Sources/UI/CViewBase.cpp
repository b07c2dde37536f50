/*
 * Defines the default constructor and destructor, which add nothing.
 */
#include "UI/CViewBase.h"

namespace qen {

CViewBase::CViewBase() = default;

CViewBase::~CViewBase() = default;

}  // namespace qen
