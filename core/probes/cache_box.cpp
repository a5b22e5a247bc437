/*
 * Finds the box of one cache frame by resolving the path to a file and letting the extension
 * choose the way: particles are loaded and measured, or the box is read from the file by the
 * reader for its format.
 */
#include "core/probes/cache_box.h"

#include "core/foundation/paths.h"
#include "core/foundation/tavo_common.h"
#include "core/particles/file_sequence.h"
#include "core/particles/position_box.h"
#include "core/probes/grid_box.h"

namespace TAVO::v5_0::tavo_common {

using namespace corvane;

namespace {

Box3 measure(ParticlesData& particles)
{
    particles.load();
    return boxAround(particles.position_).value_or(Box3{});
}

} // namespace

void getBoundingBox(const char* path, unsigned axisMode, unsigned frame, BoxZQ& box)
{
    const std::string file = frameFileToRead(expandEnvironment(path ? path : ""), static_cast<int32_t>(frame));
    // A missing file has no extension here, and an empty optional equals none of the texts below,
    // so it ends in the last branch.
    const auto extension = fileExists(file.c_str()) ? formatExtensionOf(file) : std::nullopt;
    const Array<ParticleSequenceRef> sequences{{file}};
    // The reader is given the addresses of these locals, which are declared before it and so
    // outlive it.
    const uint32_t channels = channelCode(Channel::Position);
    ParticlesDataStdFileSequence particles(&sequences, &axisMode, &channels);

    if (extension == "bin" || extension == "pxy")
        box = measure(particles);
    else if (extension == "vpc")
        particles.readVpcBoundingBox(file.c_str(), box);
    else if (extension == "abc")
        particles.readAbcBoundingBox(sequences[0], box);
    else if (extension == "vdb")
        box = readGridBox(file);
    else
        box = kUnknownBox;
}

} // namespace TAVO::v5_0::tavo_common
