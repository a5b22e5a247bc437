#include "host/interface/entry_points.h"
#include "plugins/common/procedural/mesh_procedural.h"
#include "plugins/stravo_procedural/stravo_arguments.h"

using namespace procedural;
using namespace TAVO::v5_0;

namespace {

constexpr ToggledAttribute kAttributes[] = {
    {"velocity", {"v", 3, &TAVO_Mesh::velocity_}},
    {nullptr, {"uv", 3, &TAVO_Mesh::uv_, GA_STORE_REAL32, 2}, "texture"},
    {"vorticity", {"vorticity", 3, &TAVO_Mesh::vorticity_}},
    {"curvature", {"curvature", 1, &TAVO_Mesh::curvature_}},
    {"splashity", {"splashity", 1, &TAVO_Mesh::splashity_}},
    {"viscosity", {"viscosity", 1, &TAVO_Mesh::viscosity_}},
};

/// Moves by `offset`, which is narrowed to single precision.
UT_Matrix4 translation(const VectorZQ& offset)
{
    UT_Matrix4 transform;
    for (unsigned k = 0; k < 3; ++k) transform.rows[3][k] = static_cast<float>(offset[k]);
    return transform;
}

/// Beside the fluid's mesh, it draws the sea around it, and the sea's tiles further out.
class VRAY_TAVO_StravoMesh : public MeshProcedural {
public:
    VRAY_TAVO_StravoMesh() : MeshProcedural(stravo::stravoArguments(), kAttributes) {}

    const char* className() const override { return "VRAY_TAVO_StravoMesh"; }

private:
    TAVO_MesherParams buildMesherParams(const Arguments& arguments, const RenderView& view) const override
    {
        return stravo::stravoParams(arguments, view);
    }

    void buildMoreObjects(std::vector<ObjectToAdd>& objects) const override
    {
        const TAVOMesher* meshing = mesher();
        if (!meshing) return;
        const TAVO_Mesh& extension = meshing->extensionMesh_;
        if (extension.numVertices_ == 0 || extension.numFaces_ == 0) return;

        // Each object gets geometry of its own, and copying the columns of one is quicker than building it anew.
        const OwnedGeometry tile = meshToGeometry(extension);
        const auto geometryOf = [&](const TAVO_Mesh& mesh) {
            if (&mesh != &extension) return meshToGeometry(mesh);
            OwnedGeometry copy(allocateGeometry(), {this});
            copy->copy(*tile);
            return copy;
        };
        // A tile lies over the whole box, where the fluid's mesh already holds the sea, and would cover each trough
        // of the fluid under the sea level: it is drawn only at the places of its copies. The sea of the skirt and
        // the far tiles, which the mesher lists no copies of, is drawn once.
        if (!mesherParams().mesherBoundaries_.instance_)
            objects.push_back({geometryOf(extension), Blur::None, std::nullopt});
        objects.reserve(objects.size() + meshing->instances_.size());
        for (const TAVOInstance& instance : meshing->instances_)
            if (instance.mesh_)
                objects.push_back({geometryOf(*instance.mesh_), Blur::Velocity, translation(instance.offset_)});
    }
};

} // namespace

VRAY_Procedural* allocProcedural(const char*)
{
    return new VRAY_TAVO_StravoMesh;
}

const VRAY_ProceduralArg* getProceduralArgs(const char*)
{
    return stravo::stravoArguments().records();
}
