#pragma once

// What a 3D object needs of the scene that holds it: to be told that
// something it shows has changed (the object's coming and going the scene
// sees as its child's). The viewport is one; an object whose parent is none
// is drawn by nobody.
class SceneHost
{
public:
    virtual void sceneChanged() = 0;

protected:
    ~SceneHost() = default;
};
