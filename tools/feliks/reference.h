// The integrator's reference (docs/REFERENCE.md), written from a driver object's own tables: its
// public methods with their InData, OutData and result codes (method_doc.h), its settings and
// the result code and register error tables. `feliks reference` prints it; a test compares it
// with the committed file.
#pragma once

#include <string>

#include "framework/base_object.h"

namespace feliks::host {

std::string ReferenceMarkdown(const framework::TBaseObject& object);

}  // namespace feliks::host
