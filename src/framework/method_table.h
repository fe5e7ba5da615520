// The method table of a driver object: named host methods of two kinds.
//
//  - A private method sees the whole parameter array (the call's arguments by position, the
//    host's first argument at index 0), may read and write any element, and returns the call's
//    value itself.
//  - A public method has the fixed host shape (InData, OutData by reference, TimeOut) and
//    returns a result code; the dispatcher turns a failure into the error output
//    OutData = [code, description(, ExtData)] and the call's value into a Boolean.
//
// A method's identifier is its index in the table, in registration order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/variant.h"
#include "framework/method_doc.h"

namespace feliks::framework {

// The call's arguments by position; element i is the host's argument i (Int16 arrives widened
// to Int32). Handlers may overwrite elements; the binding writes them back to by-reference
// arguments.
using ParamArray = std::vector<Variant>;

using TPrivateMethod = std::function<Variant(ParamArray& params)>;
using TPublicMethod = std::function<int(const Variant& inData, Variant& outData, int timeOut,
                                        std::string& resultDescription)>;

struct TMethodStruct {
  std::string Name;  // the name the host calls (UTF-8, matched case-insensitively)
  bool IsPublic = false;
  TPrivateMethod PrivateMethod;    // set when !IsPublic
  TPublicMethod PublicMethod;      // set when IsPublic
  const MethodDoc* Doc = nullptr;  // what the host passes and gets (public methods)
};

using TMethodArray = std::vector<TMethodStruct>;

}  // namespace feliks::framework
