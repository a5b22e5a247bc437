#pragma once

#include "core/cloud/cloud_sequence.h"
#include "core/foundation/callbacks.h"
#include "core/foundation/value_types.h"

#include <memory>

namespace corvane {
struct CloudFields;
}

namespace TAVO::v5_0 {

/// A density field: the sum of one field for each source. Copies share the fields, which live as long as any of them.
/// After `init`, any number of threads may query at once.
class TAVO_EXPORT TAVO_Cloud {
public:
    TAVO_Cloud();
    TAVO_Cloud(const TAVO_Cloud& other);
    TAVO_Cloud& operator=(const TAVO_Cloud& other);
    ~TAVO_Cloud();

    /// Replaces the fields. A source that cannot be used adds nothing and is named in a warning; a missing particle
    /// cache just adds nothing. Memory that runs out while a source is built throws `std::bad_alloc`. The work cannot
    /// be interrupted. Always true.
    bool init(const TAVO_CloudSequence* sources, unsigned count, LogCallback log, InterruptCallback interrupt);

    float getDensityOct(const VectorZQ& point) const;
    /// The box of all fields' active voxels; the origin alone when there are none.
    void getBoundingBox(VectorZQ& min, VectorZQ& max) const;
    /// Whether the segment meets the box of any one field.
    bool intersectionBBOct(const VectorZQ& p0, const VectorZQ& p1) const;

    /// A cloud carries neither: `out` becomes zero.
    void getVelocityOct(const VectorZQ& point, VectorZQ& out) const;
    void getTextureOct(const VectorZQ& point, VectorZQ& out) const;
    /// To a caller a cloud is a single leaf of resolution 1: always true, and always 1.
    bool isLeafIntersection(const VectorZQ& p0, const VectorZQ& p1) const;
    double getMaxResolution() const;

private:
    std::shared_ptr<corvane::CloudFields> record_;
};

} // namespace TAVO::v5_0
