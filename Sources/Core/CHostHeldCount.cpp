#include "Core/CHostHeldCount.h"

namespace qen {

std::atomic<int> CHostHeldCount::Count{0};

}  // namespace qen
