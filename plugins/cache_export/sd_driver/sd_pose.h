#pragma once

#include "plugins/cache_export/formats/sd_file.h"

namespace cache_export {

/// The record of an object under `transform`, with the translation, angles and scale from which a reader rebuilds it.
/// A shear is lost; a mirroring becomes a negative scale.
SDObjectFrame poseOf(const corvane::Matrix4D& transform);

corvane::Matrix4F narrowed(const corvane::Matrix4D& matrix);

} // namespace cache_export
