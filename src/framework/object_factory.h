// Making and freeing driver objects. Virtual calls do not reach a derived class from a base
// constructor or destructor, so construction and destruction are two-phase: CreateObject builds
// the object and then runs Initialize(); the deleter runs BeforeRelease() (the device disables
// itself there) before the object is destroyed.
#pragma once

#include <memory>
#include <type_traits>

#include "framework/base_object.h"

namespace feliks::framework {

struct ObjectDeleter {
  void operator()(TBaseObject* object) const noexcept {
    if (object == nullptr) return;
    try {
      object->BeforeRelease();
    } catch (...) {
      // Freeing must go on: the host has already let the object go.
    }
    std::default_delete<TBaseObject>()(object);
  }
};

template <class T>
using ObjectPtr = std::unique_ptr<T, ObjectDeleter>;

template <class T, class... Args>
ObjectPtr<T> CreateObject(Args&&... args) {
  static_assert(std::is_base_of_v<TBaseObject, T>);
  ObjectPtr<T> object(std::make_unique<T>(std::forward<Args>(args)...).release());
  object->Initialize();
  return object;
}

}  // namespace feliks::framework
