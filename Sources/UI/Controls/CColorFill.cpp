#include "UI/Controls/CColorFill.h"

namespace qen {

CObject* CColorFill::create() { return new CColorFill; }

void CColorFill::draw(CSector& sector) const {
  // Region 0 is the view's visible area.
  drawFilledRect(sector, 0, &color, 255);
}

}  // namespace qen
