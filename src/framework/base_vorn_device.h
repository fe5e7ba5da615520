// TBaseVornDevice: the layer that can stand in front of another equipment-driver component of
// the host platform ("InitProxyVorn"). The wrapped-component layer fills it; until then it adds
// nothing to TBaseDevice, so the class chain TBaseObject <- TBaseDevice <- TBaseVornDevice <-
// TBaseFR <- TDriver already exists.
#pragma once

#include "framework/base_device.h"

namespace feliks::framework {

class TBaseVornDevice : public TBaseDevice {};

}  // namespace feliks::framework
