#include "core/polygoniser/blocks/block_sample_buffer.h"

namespace corvane {

// Rows and planes are padded: with strides that are powers of two, a particle's nodes would share a few cache sets.
BlockSampleBuffer::BlockSampleBuffer(int size, float background)
    : size_(size), rowGroups_(size / kLanes + 1), planeGroups_((size + 3) * rowGroups_), background_(background),
      groups_(size * planeGroups_, allLanes(background)), touched_(size * size, 0)
{}

void BlockSampleBuffer::wipe()
{
    const Lanes background = allLanes(background_);
    for (int i = 0; i < size_; ++i) forEachGroup(touched(i), [&](int j, int group) { row(i, j)[group] = background; });
    touched_.fill(0);
}

} // namespace corvane
