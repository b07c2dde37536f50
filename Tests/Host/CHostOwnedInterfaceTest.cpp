// The FUnknown part shared by the host-owned objects lent to a plug-in.
#include <gtest/gtest.h>

#include "kadrin-host/CHostEventList.h"
#include "kadrin-host/CHostParamValueQueue.h"
#include "kadrin-host/CHostParameterChanges.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// object answers FUnknown and I with itself, other with nothing, and survives releases.
template <class I>
void expectInterfaces(I& object, const TUID other) {
  void* answer = nullptr;
  EXPECT_EQ(object.queryInterface(I::iid, &answer), kResultOk);
  EXPECT_EQ(answer, &object);
  answer = nullptr;
  EXPECT_EQ(object.queryInterface(FUnknown::iid, &answer), kResultOk);
  EXPECT_EQ(answer, &object);
  EXPECT_EQ(object.queryInterface(other, &answer), kNoInterface);
  EXPECT_EQ(answer, nullptr);
  EXPECT_EQ(object.addRef(), 1u);
  for (int release = 0; release < 3; ++release) EXPECT_EQ(object.release(), 1u);
}

}  // namespace

TEST(CHostOwnedInterface, AnswersItsInterfaceOnlyAndIsNeverDeletedThroughIt) {
  qen::CHostParamValueQueue queue(1);
  qen::CHostParameterChanges changes(1, 1);
  qen::CHostEventList events(1);
  expectInterfaces<IParamValueQueue>(queue, IParameterChanges::iid);
  expectInterfaces<IParameterChanges>(changes, IEventList::iid);
  expectInterfaces<IEventList>(events, IParamValueQueue::iid);
  // Still alive and usable after the releases.
  int32 index = -1;
  EXPECT_EQ(queue.addPoint(0, 0.5, index), kResultOk);
  EXPECT_NE(changes.addParameterData(1, index), nullptr);
  EXPECT_EQ(events.getCapacity(), 1);
}
