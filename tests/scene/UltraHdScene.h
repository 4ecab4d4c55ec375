#pragma once

#include "SceneRenderer.h"

// A lit cylinder filling much of a 3840 x 2160 picture: a maximised window on
// a 4K screen, drawn on the band threads.
SceneFrame ultraHdScene();
