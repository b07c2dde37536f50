// The token that outlives its object: shared ownership of the token itself.
#include "Core/CLifeToken.h"

namespace qen {

void CLifeToken::release() noexcept {
  if (references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

}  // namespace qen
