#pragma once
// The class descriptors of the scene classes compiled into the player: the scene importable,
// the scene-to-image importable and the scene effect. The player registers them with its
// class registry in that order.
#include "sdk/class_desc.hpp"

PluginClass::ClassDescC* get_scene_importable_desc();
PluginClass::ClassDescC* get_scene_image_desc();
PluginClass::ClassDescC* get_scene_effect_desc();
