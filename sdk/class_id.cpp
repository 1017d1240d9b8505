/*
 * Defines the identifier types' virtual destructors once, outside the widely included header.
 */
#include "sdk/class_id.hpp"

ClassUidC::~ClassUidC() = default;
ClassKindC::~ClassKindC() = default;
