#include "core/mesher/displacement/stage_displacement.h"

#include "core/foundation/io/file_handle.h"
#include "core/images/image.h"

namespace corvane {

void StageDisplacement::loadTexture(LogCallback log)
{
    texture_.reset();
    const char* path = settings_.file_;
    if (!path || !*path) return;
    // The image readers open files of their own, and a FIFO would hold them.
    if (const char* reason = whyNoRegularFile(path)) {
        logMessage(log, LogLevel::Warning, "The displacement texture %s cannot be read (%s): the mesh is not displaced",
                   path, reason);
        return;
    }
    Image file;
    auto texture = std::make_shared<Image>();
    // Texture coordinates count rows from the bottom, and the readers give the top row first (a float PNM gives its
    // rows in the file's order).
    if (file.load(path) && file.flipVertical()) {
        texture->allocate(file.width_, file.height_, 16, 64);
        texture->setColorSpaceFlag(1);
        texture->setColorSpace(0);
        if (texture->convertFrom(file)) {
            texture_ = std::move(texture);
            return;
        }
    }
    logMessage(log, LogLevel::Warning, "The displacement texture %s cannot be read: the mesh is not displaced", path);
}

} // namespace corvane
