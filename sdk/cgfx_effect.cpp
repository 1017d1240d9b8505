/*
 * Gives the effect interfaces their out-of-line destructors and has importers report one constant
 * kind.
 */
#include "sdk/cgfx_effect.hpp"

CgFXEffect::~CgFXEffect() = default;

CgFXImportableC::~CgFXImportableC() = default;

ClassKindC CgFXImportableC::get_class_kind() const { return CLASS_KIND_CGFX; }
