#pragma once
// The classes of this folder that demo carries built in: the JPEG/JPEG-2000 importer, the PNG
// importer and the extended image effect, in the order they are registered.
#include <vector>

#include "sdk/class_desc.hpp"

std::vector<PluginClass::ClassDescC*> image_classes();
