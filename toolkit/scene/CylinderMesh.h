#pragma once

#include "TriangleMesh.h"

// A closed unit cylinder around the Y axis: Y from -0.5 to +0.5, radius 0.5,
// `axes` (at least 3) sides, `height` (at least 1) segments along the axis,
// `cap` (at least 1) rings per cap.
class CylinderMesh : public TriangleMesh
{
public:
    CylinderMesh(int axes, int height, int cap);

private:
    void addSide(int axes, int height);
    void addCap(int axes, int cap, float y);
};
