// A late-bound object over IDispatch: how the driver calls the host's equipment manager (and
// any other automation object it receives) by method name with a list of Variants.
#pragma once

#include <oaidl.h>

#include <span>
#include <string_view>

#include "com/com_ptr_win32.h"
#include "core/late_bound.h"

namespace feliks::win32 {

class DispatchObject final : public LateBoundObject {
 public:
  explicit DispatchObject(ComPtr<IDispatch> dispatch) : dispatch_(std::move(dispatch)) {}

  // Resolves `name` (GetIDsOfNames) and invokes it as a method. Arguments flagged byRef are
  // passed as references to variants, and what the callee stores there comes back in `args`.
  // Throws LateBoundError with a clear text when the name is unknown or the call fails (the
  // callee's own exception text when it raised one).
  Variant CallMethod(std::string_view name, std::span<Variant> args,
                     std::span<const bool> byRef = {}) override;

  IDispatch* Interface() const { return dispatch_.get(); }

 private:
  ComPtr<IDispatch> dispatch_;
};

}  // namespace feliks::win32
