#pragma once

#include "ComponentClass.h"

// The component classes that a form's stored design may name: the viewport,
// the cylinder, the light, the material and the label.
const ComponentClasses &standardComponents();
