/*
 * Lists the component classes that a stored design may name, built once in a function-local static
 * and returned by reference so that a loader can hold on to it.
 */
#include "StandardComponents.h"

#include "TCylinder.h"
#include "TLabel.h"
#include "TLight.h"
#include "TLightMaterialSource.h"
#include "TViewport3D.h"

const ComponentClasses &standardComponents()
{
    static const ComponentClasses classes{
        componentClassOf<TViewport3D>(), componentClassOf<TCylinder>(),
        componentClassOf<TLight>(),      componentClassOf<TLightMaterialSource>(),
        componentClassOf<TLabel>(),
    };
    return classes;
}
