// A late-bound object: something whose methods are called by name with a list of Variants.
// The host's equipment manager and a wrapped automation component are seen through it. The
// Windows binding implements it over IDispatch; tests and the Linux host implement it in C++.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/variant.h"

namespace feliks {

// The call could not be made or the callee raised an error; the message is a clear text.
class LateBoundError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class LateBoundObject {
 public:
  virtual ~LateBoundObject() = default;

  // Calls method `name` with positional arguments (args[0] is the first). Arguments whose
  // byRef flag is set are passed by reference and may be changed by the callee; byRef may be
  // shorter than args (missing flags mean by value). Returns the method's value; throws
  // LateBoundError when the object has no such method or the call fails.
  virtual Variant CallMethod(std::string_view name, std::span<Variant> args,
                             std::span<const bool> byRef = {}) = 0;
};

}  // namespace feliks
