// Keeping a paragraph of a text view in view after its owner selected it.
#include "UI/CTextEditor.h"
#include "UI/CTextView.h"

namespace qen {

void CTextView::keepSelectedInView() {
  if (!editor) return;
  scrollTargetParagraph = editor->getSelectedParagraph();
  scrollDeadline = getTime() + 1.0;
  recompact();
}

}  // namespace qen
