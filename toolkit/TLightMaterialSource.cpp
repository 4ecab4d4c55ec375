/*
 * Material colours for cylinders; the constructor only sets the Qt parent.
 */
#include "TLightMaterialSource.h"

TLightMaterialSource::TLightMaterialSource(QObject *parent) : QObject(parent) {}
