#include "core/mesher/channels/curvature.h"

#include "core/foundation/threads.h"
#include "core/mesher/filters/normal_rotation.h"
#include "core/meshmodel/algorithms/triangle_measures.h"

#include <optional>

namespace corvane {
namespace {

/// Two unit vectors at right angles.
struct Frame {
    Vector3D u, v;
};

/// The second fundamental form in some frame.
struct Tensor {
    double ku, kuv, kv;

    /// The form of two directions, each given by its coordinates in the frame.
    double operator()(const Vector2D& a, const Vector2D& b) const
    {
        return ku * a.x * b.x + kuv * (a.x * b.y + a.y * b.x) + kv * a.y * b.y;
    }

    /// The eigenvalue of the larger magnitude.
    double dominant() const
    {
        const double mean = (ku + kv) / 2;
        return mean + std::copysign(std::hypot((ku - kv) / 2, kuv), mean);
    }
};

/// Edge k lies opposite corner k.
using Edges = std::array<Vector3D, 3>;

/// The part of the triangle that is nearer to `corner` than to the others; an obtuse one is cut at its edges' middles.
double cornerArea(const Edges& edges, double area, uint32_t corner)
{
    const Vector3D lengthsSq{edges[0].lengthSq(), edges[1].lengthSq(), edges[2].lengthSq()};
    Vector3D weights;
    for (uint32_t k = 0; k < 3; ++k)
        weights[k] = lengthsSq[k] * (lengthsSq[nextCorner(k)] + lengthsSq[previousCorner(k)] - lengthsSq[k]);

    for (uint32_t obtuse = 0; obtuse < 3; ++obtuse) {
        if (weights[obtuse] > 0) continue;
        const auto acuteArea = [&](uint32_t acute) {
            const uint32_t shared = 3 - obtuse - acute;
            return -0.25 * lengthsSq[shared] * area / dot(edges[obtuse], edges[shared]);
        };
        if (corner != obtuse) return acuteArea(corner);
        return area - acuteArea(nextCorner(corner)) - acuteArea(previousCorner(corner));
    }
    const double total = weights.x + weights.y + weights.z;
    return 0.5 * area * (total - weights[corner]) / total;
}

/// The least-squares form that takes each edge to the difference of the normals at its ends.
std::optional<Tensor> fitTensor(const Edges& edges, const Edges& normalChanges, const Frame& face)
{
    double uu = 0, uv = 0, vv = 0;
    Vector3D right{};
    for (uint32_t k = 0; k < 3; ++k) {
        const double u = dot(edges[k], face.u), v = dot(edges[k], face.v);
        const double du = dot(normalChanges[k], face.u), dv = dot(normalChanges[k], face.v);
        uu += u * u;
        uv += u * v;
        vv += v * v;
        right += {du * u, du * v + dv * u, dv * v};
    }

    // The system is tridiagonal: (uu, uv, 0), (uv, uu + vv, uv), (0, uv, vv).
    const double secondPivot = uu + vv - uv * uv / uu;
    const double thirdPivot = vv - uv * uv / secondPivot;
    if (!(uu > 0 && secondPivot > 0 && thirdPivot > 0)) return std::nullopt;
    const double second = right.y - right.x * uv / uu;
    const double kv = (right.z - second * uv / secondPivot) / thirdPivot;
    const double kuv = (second - uv * kv) / secondPivot;
    return Tensor{(right.x - uv * kuv) / uu, kuv, kv};
}

/// `frame` tilted by the least turn that makes `normal` its normal.
Frame rotateCoordinateSystem(const Frame& frame, const Vector3D& normal)
{
    const Vector3D oldNormal = cross(frame.u, frame.v);
    const double cosine = dot(oldNormal, normal);
    if (cosine <= -1) return {-frame.u, -frame.v};
    const Vector3D across = normal - cosine * oldNormal;
    const Vector3D change = (oldNormal + normal) / (1 + cosine);
    return {frame.u - change * dot(frame.u, across), frame.v - change * dot(frame.v, across)};
}

Tensor projectCurvature(const Tensor& tensor, const Frame& from, const Frame& to)
{
    const Frame tilted = rotateCoordinateSystem(to, cross(from.u, from.v));
    const Vector2D a{dot(tilted.u, from.u), dot(tilted.u, from.v)};
    const Vector2D b{dot(tilted.v, from.u), dot(tilted.v, from.v)};
    return {tensor(a, a), tensor(a, b), tensor(b, b)};
}

/// Any tangent frame serves, as the eigenvalues do not depend on it.
Frame tangentFrame(const Vector3F& normal)
{
    const Vector3D u = perpendicularUnit(normal).as<double>();
    return {u, cross(normal.as<double>(), u)};
}

float curvatureAt(const Mesh& mesh, uint32_t vertex, std::span<const uint32_t> around)
{
    const auto triangles = mesh.triangles();
    const auto positions = mesh.positions();
    const auto normals = mesh.normals();
    if (normals[vertex] == Vector3F{}) return 0;

    const Frame tangents = tangentFrame(normals[vertex]);
    Tensor sum{};
    double pointArea = 0;
    for (const uint32_t triangle : around) {
        const auto [b, c] = otherCorners(triangles[triangle], vertex);
        const auto differences = [&, b = b, c = c](auto values) {
            const auto at = [&](uint32_t i) { return values[i].template as<double>(); };
            return Edges{at(c) - at(b), at(vertex) - at(c), at(b) - at(vertex)};
        };
        const Edges edges = differences(positions);
        const Wector3D plane = directionAndLength(cross(edges[0], edges[1]));
        const double area = cornerArea(edges, plane.w / 2, 0);
        if (plane.w == 0 || !std::isfinite(area)) continue;
        pointArea += area;

        const Vector3D along = edges[0] / edges[0].length();
        const Frame face{along, cross(plane.xyz(), along)};
        if (const auto fitted = fitTensor(edges, differences(normals), face)) {
            const Tensor share = projectCurvature(*fitted, face, tangents);
            sum = {sum.ku + area * share.ku, sum.kuv + area * share.kuv, sum.kv + area * share.kv};
        }
    }
    const auto curvature = static_cast<float>(sum.dominant() / pointArea);
    return std::isfinite(curvature) ? curvature : 0;
}

} // namespace

void computeCurvature(const MesherStages& stages, MeshChannelSet& set)
{
    const Mesh& mesh = set.mesh();
    const VertexLists vertexTriangles = mesh.collectVertexTriangles(stages.threads_);
    Array<float>& curvature = set[MeshChannel::Curvature];
    curvature.resize(mesh.numVertices());
    runParallelJobs(curvature.size(), stages.threads_,
                    [&](uint32_t vertex) { curvature[vertex] = curvatureAt(mesh, vertex, vertexTriangles[vertex]); });
}

} // namespace corvane
