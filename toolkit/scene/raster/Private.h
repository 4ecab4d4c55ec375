#pragma once

// The rasteriser's parts are the scene layer's own: its renderer and its
// tests build with KELSOR_SCENE_RASTER, and nothing else reaches them.
#ifndef KELSOR_SCENE_RASTER
#error "toolkit/scene/raster/ is private to the scene layer: include SceneRenderer.h"
#endif
