#pragma once

#include "core/foundation/callbacks.h"
#include "core/mesher/params/groups.h"

#include <memory>

namespace corvane {

class Image;

/// The displacement settings of one cook and the texture that they name. Copies share the texture, which goes with
/// the last of them.
struct StageDisplacement {
    TAVO::v5_0::TAVO_MesherDisplacement settings_;
    /// 16 bits per channel in four channels, of the file's size, its rows upside down from the reader's order; null
    /// when the file could not be read or no texture was asked for.
    std::shared_ptr<const Image> texture_;

    /// Reads the file of `settings_` once into `texture_`; any failure leaves `texture_` null, and a file that is named
    /// but cannot be read is a warning to `log`.
    void loadTexture(LogCallback log = nullptr);
};

} // namespace corvane
