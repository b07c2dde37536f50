// The checked down-cast of objects answers as dynamic_cast does.
#include "Core/ObjectCast.h"

#include <gtest/gtest.h>

#include "Core/CObject.h"

namespace qen {
namespace {

class CBaseDef : public CObject {};
class CDerivedDef : public CBaseDef {};
class COtherDef : public CObject {};

TEST(ObjectCast, AnswersAsDynamicCastForEveryRelationOfClasses) {
  CBaseDef base;
  CDerivedDef derived;
  COtherDef other;
  CObject plain;
  // Null, unrelated, base, derived and root objects give every outcome: an exact match, an
  // up-cast, a failing down-cast, a sibling and null.
  const CObject* const objects[] = {nullptr, &base, &derived, &other, &plain};
  for (const CObject* object : objects) {
    // typeid on a dereferenced null pointer would throw, so null gets its own label.
    SCOPED_TRACE(testing::Message() << "object " << (object ? typeid(*object).name() : "null"));
    EXPECT_EQ(objectCast<CBaseDef>(object), dynamic_cast<const CBaseDef*>(object));
    EXPECT_EQ(objectCast<CDerivedDef>(object), dynamic_cast<const CDerivedDef*>(object));
    EXPECT_EQ(objectCast<COtherDef>(object), dynamic_cast<const COtherDef*>(object));
    EXPECT_EQ(objectCast<CObject>(object), dynamic_cast<const CObject*>(object));
  }
  // A derived object reached through a CObject pointer casts to its base class and still points at
  // the same object.
  EXPECT_EQ(objectCast<CBaseDef>(static_cast<const CObject*>(&derived)), &derived);
}

}  // namespace
}  // namespace qen
