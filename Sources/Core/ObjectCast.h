#pragma once
// A checked down-cast for objects that are mostly of exactly the class asked for.
#include <typeinfo>

namespace qen {

/// The same as dynamic_cast<const T*>(object) (null for null or another class), answered by
/// one comparison of types when the object is exactly a T: a failed search of the class
/// hierarchy costs far more, and lists of definitions are mostly of one class.
template <class T, class Base>
const T* objectCast(const Base* object) {
  if (object && typeid(*object) == typeid(T)) return static_cast<const T*>(object);
  return dynamic_cast<const T*>(object);
}

}  // namespace qen
