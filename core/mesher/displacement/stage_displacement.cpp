#include "core/mesher/displacement/stage_displacement.h"

#include "core/images/image.h"

namespace corvane {

void StageDisplacement::loadTexture()
{
    texture_.reset();
    const char* path = settings_.file_;
    Image file;
    // Texture coordinates count rows from the bottom, and the readers give the top row first (a float PNM gives its
    // rows in the file's order).
    if (!path || !file.load(path) || !file.flipVertical()) return;
    auto texture = std::make_shared<Image>();
    texture->allocate(file.width_, file.height_, 16, 64);
    texture->setColorSpaceFlag(1);
    texture->setColorSpace(0);
    if (texture->convertFrom(file)) texture_ = std::move(texture);
}

} // namespace corvane
