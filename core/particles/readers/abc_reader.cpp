/*
 * Turns an Alembic archive into particle columns, and separately finds the box of a cache. The
 * reader opens the archive and locates its points while it is constructed; `read` then selects by
 * position first, because that pass decides which particles are kept and the other columns are
 * filtered by its result. Structural faults are thrown as `ArchiveError` where they are found, and
 * the two entry points turn them into a rejected file or into no box.
 */
#include "core/particles/readers/abc_reader.h"

#include "core/alembic/schemas.h"
#include "core/particles/position_box.h"
#include "core/particles/readers/columns.h"

namespace corvane {
namespace {

using alembic::Object;
using alembic::Points;
using alembic::Property;
using alembic::require;

constexpr std::string_view kCountOfMeasuredCache = "n_particles";
constexpr std::string_view kCountOfBoxedCache = "number_particles";

// All direct children are tried before any grandchild, so a points object on the upper level wins
// even when an earlier sibling holds one beneath it.
Object findPoints(const Object& top)
{
    const std::vector<Object> children = top.children();
    for (const Object& child : children)
        if (Points::matches(child)) return child;
    for (const Object& child : children)
        for (const Object& grandchild : child.children())
            if (Points::matches(grandchild)) return grandchild;
    throw alembic::ArchiveError("it has no points");
}

Array<Vector3F> positionsOfOnlySample(const Points& points)
{
    require(points.sampleCount() == 1, "it does not have exactly one sample");
    return points.positions();
}

Property headerOf(const Object& top)
{
    const auto header = top.properties().find("header");
    if (!header || !header->isCompound()) throw alembic::ArchiveError("it has no header");
    return *header;
}

// When a header has both names, the property that comes first in it wins.
std::optional<Property> findCount(const Property& header)
{
    for (const Property& property : header.properties())
        if (property.name() == kCountOfMeasuredCache || property.name() == kCountOfBoxedCache) return property;
    return {};
}

void limitTo(const Property& count, Array<Vector3F>& positions)
{
    // Clamped as a signed 64-bit number, so a negative count becomes 0 and not a huge size. Of 100
    // positions, a count of 80 keeps the first 80, 250 keeps all 100 and -5 keeps none.
    positions.resize(std::clamp<int64_t>(count.scalar<int32_t>(), 0, positions.size()));
}

class AbcParticleReader : ColumnReader {
public:
    explicit AbcParticleReader(const FileRequest& request)
        : ColumnReader(request), top_(alembic::Archive(request.path()).top()), points_(findPoints(top_))
    {}

    FileContents read()
    {
        Array<Vector3F> positions = positionsOfOnlySample(points_);
        // Returns before the header is asked for, so points without positions give an empty result
        // and no problem.
        if (positions.empty()) return {};
        if (const auto count = findCount(headerOf(top_))) limitTo(*count, positions);

        ParticleArrays particles;
        // Must run before the columns below: it sets the bits that `kept` filters by. Their number
        // is that of the limited positions, so a longer column is cut to the same count.
        particles.position_ = selectPositions(std::move(positions));
        if (request_.wants(Channel::Velocity)) particles.velocity_ = oriented(kept(points_.velocities()));
        if (request_.wants(Channel::Identity)) particles.identity_ = lowHalves(kept(points_.ids()));
        if (request_.wants(Channel::Force)) particles.force_ = oriented(parameter<Vector3F>("force"));
        if (request_.wants(Channel::Normal)) particles.normal_ = oriented(parameter<Vector3F>("normal"));
        if (request_.wants(Channel::Texture)) particles.texture_ = textures();
        // Takes the vectors as stored, without `oriented`, because `vorticityOf` does its own
        // reordering.
        if (request_.wants(Channel::Vorticity))
            particles.vorticity_ = converted<float>(parameter<Vector3F>("vorticity"), vorticityOf);
        if (request_.wants(Channel::Neighbors))
            particles.neighbors_ = converted<float>(parameter<int32_t>("neighbours"), std::identity());
        for (const auto& [name, channel, member] : kScalarColumns)
            if (request_.wants(channel)) particles.*member = parameter<float>(name);
        if (request_.sequence.radiusPP_) particles.radius_ = parameter<float>("radius");
        return contents(std::move(particles));
    }

private:
    /// The values of the kept particles; empty when the file has no such parameter.
    template <class T>
    Array<T> parameter(std::string_view name) const
    {
        const auto found = points_.parameter(name);
        return found ? kept(found->values<T>()) : Array<T>();
    }

    // Both stored forms end up with v in the last place: the pair (0.25, 0.75) and the triple
    // (0.25, 0.75, 0) each become (0.25, 0, 0.75). The caller's axis mode plays no part.
    Array<Vector3F> textures() const
    {
        using alembic::Float2;
        if (const auto found = points_.parameter("texture"); found && found->dataType() == alembic::kDataTypeOf<Float2>)
            return converted<Vector3F>(parameter<Float2>("texture"), [](const Float2& uv) {
                return Vector3F{uv[0], 0, uv[1]};
            });
        return converted<Vector3F>(parameter<Vector3F>("texture"), [](const Vector3F& t) {
            return Vector3F{t.x, t.z, t.y};
        });
    }

    Object top_;
    Points points_;
};

std::optional<Box3> boxOfCache(const Object& top)
{
    const auto object = top.findChild("particles");
    if (!object) return {};
    Array<Vector3F> positions = positionsOfOnlySample(Points(*object));
    const Property header = headerOf(top);
    const auto count = findCount(header);
    if (positions.empty() || !count) return {};

    const auto corner = [&](const char* name) { return header.get(name).scalar<Vector3F>().as<double>(); };
    // The stated corners are taken as they are; here the value of the count is not read.
    if (count->name() == kCountOfBoxedCache) return Box3{corner("min_bbox"), corner("max_bbox")};
    // Positions beyond the count must go first, or they would widen the box.
    limitTo(*count, positions);
    return boxAround(positions);
}

} // namespace

FileContents readAbc(const FileRequest& request)
{
    try {
        return AbcParticleReader(request).read();
    } catch (const alembic::ArchiveError& error) {
        return rejected(request, error.what());
    }
}

std::optional<Box3> readAbcBox(const std::string& path)
{
    // Catches every standard exception, where `readAbc` catches only archive errors and lets
    // others through.
    try {
        return boxOfCache(alembic::Archive(path).top());
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace corvane
