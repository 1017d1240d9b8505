#pragma once
// The classes of this folder that demo carries built in: the OpenGL device driver.
#include <vector>

#include "sdk/class_desc.hpp"

std::vector<PluginClass::ClassDescC*> gldevice_classes();
