#include "UI/CStdEventBridge.h"

#include "../Core/CEventTestSupport.h"

namespace qen::test {
namespace {

TEST_F(EventFixture, Placeholder) {}

}  // namespace
}  // namespace qen::test
