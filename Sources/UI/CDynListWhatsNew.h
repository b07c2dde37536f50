#pragma once
// The product's version history as a dynamic list ("ui:dynlist-whats-new"): a bold heading per
// release of the shared tree, separator lines between releases and one marked item per note.
#include "UI/CDynListObject.h"

namespace qen {

/// See the file comment. Every list id gives the same list; no marks are recorded. The
/// releases are the shared root's children named "whatsnew*" (attributes "version" and "date"),
/// their notes the "value" of each grandchild.
class CDynListWhatsNew : public CDynListObject {
 public:
  /// Creator of "ui:dynlist-whats-new".
  static CObject* create();

  CDynListWhatsNew() = default;
  ~CDynListWhatsNew() override = default;

  /// Replaces items by the history; empty without a shared tree.
  void generateList(int listId, CStructArray<CString, 32>& items) override;
};

}  // namespace qen
