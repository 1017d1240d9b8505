#pragma once
// The classes of this folder that demo carries built in: the HOX scene importer and the HOX
// player effect, in the order they are registered.
#include <vector>

#include "sdk/class_desc.hpp"

std::vector<PluginClass::ClassDescC*> hox_classes();
