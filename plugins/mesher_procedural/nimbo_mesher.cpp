/*
 * Gives the renderer a procedural that meshes particle sequences. The host gets the argument table
 * from getProceduralArgs() and one object from allocProcedural(); both use the same kTable, so the
 * names that a scene may set and those that the readers ask for stay together. MeshProcedural does
 * the work and calls back buildMesherParams(), which turns the parsed arguments into the core's
 * parameters. A new setting needs its row in a table as well as its line in a reader.
 */
#include "host/interface/entry_points.h"
#include "plugins/common/procedural/mesh_procedural.h"
#include "plugins/common/procedural/mesher_arguments.h"

using namespace procedural;
using namespace TAVO::v5_0;

namespace {

// The third column is the default, written as text: a scene that leaves out "polygon_size" is
// meshed at 0.05.
constexpr ArgumentRow kFieldArguments[] = {
    {"openvdb_meshing", kInteger, "0"}, {"polygon_size", kReal, "0.05"}, {"smooth", kReal, "50"},
    {"surface_proximity", kReal, "0"},  {"field_type", kInteger, "1"},   {"fix_bounding_box", kInteger, "1"},
};

// Relax and tension are the shares of the way to its neighbours' mean by which a smoothing step moves a vertex: past
// 1, or below 0, each step overshoots and the mesh ripples ever more, until its positions are no longer numbers. The
// thinning moves each vertex once, so any number serves: one of 0 or below thins nothing.
constexpr ArgumentRow kFilterArguments[] = {
    {"filter_mesh", kInteger, "0"}, {"relax", kShare, "0"}, {"tension", kShare, "0"},
    {"thinning", kReal, "0"},       {"steps", kSteps, "1"},
};

// "velocity", "precise", "axis" and "weight_normalization" are read below but have no row in this
// file's tables, so the shared tables joined in kTable must hold them.
constexpr ArgumentRow kChannelArguments[] = {
    {"texture", kInteger, "0"},     {"force", kInteger, "0"},     {"neighbors", kInteger, "0"},
    {"age", kInteger, "0"},         {"isolation", kInteger, "0"}, {"viscosity", kInteger, "0"},
    {"density", kInteger, "0"},     {"pressure", kInteger, "0"},  {"mass", kInteger, "0"},
    {"temperature", kInteger, "0"}, {"vorticity", kInteger, "0"}, {"curvature", kInteger, "0"},
    {"splashity", kInteger, "0"},   {"weights", kInteger, "0"},
};

const ArgumentTable kTable{kBoxArguments,   kSequenceArguments,     kFieldArguments,
                           kFrameArguments, kVolumeFilterArguments, kFilterArguments,
                           kClipArguments,  kRunArguments,          kChannelArguments};

// Pairs a toggle with the mesh attribute it stands for: name, number of components, source array
// and, for the neighbour count, integer storage. The row of "uv" has neither a toggle nor an array
// in TAVO_Mesh.
constexpr ToggledAttribute kAttributes[] = {
    {"velocity", {"v", 3, &TAVO_Mesh::velocity_}},
    {nullptr, {"uv", 3, nullptr}},
    {"neighbors", {"num_neighbors", 1, &TAVO_Mesh::neighbors_, GA_STORE_INT32}},
    {"isolation", {"isolation_time", 1, &TAVO_Mesh::isolation_}},
    {"force", {"force", 3, &TAVO_Mesh::force_}},
    {"vorticity", {"vorticity", 3, &TAVO_Mesh::vorticity_}},
    {"age", {"age", 1, &TAVO_Mesh::age_}},
    {"viscosity", {"viscosity", 1, &TAVO_Mesh::viscosity_}},
    {"density", {"density", 1, &TAVO_Mesh::density_}},
    {"pressure", {"pressure", 1, &TAVO_Mesh::pressure_}},
    {"mass", {"mass", 1, &TAVO_Mesh::mass_}},
    {"temperature", {"temperature", 1, &TAVO_Mesh::temperature_}},
    {"curvature", {"curvature", 1, &TAVO_Mesh::curvature_}},
    {"splashity", {"splashity", 1, &TAVO_Mesh::splashity_}},
};

// The values are matched to the struct by position, so their order must follow its members. The
// switches compare with 1: a value of 2 counts as off.
TAVO_MesherGlobals readGlobals(const Arguments& arguments)
{
    // The menu has no entry for the averaging field, which smoothing makes of the spheres: its third is the next one.
    constexpr int kThirdMenuEntry = 2;
    // Menu values 0 and 1 pass unchanged, and 2 becomes 3.
    const int field = arguments.integer("field_type");
    return {arguments.integer("openvdb_meshing") == 1,
            arguments.real("polygon_size"),
            arguments.real("smooth"),
            arguments.real("surface_proximity"),
            static_cast<std::uint32_t>(field == kThirdMenuEntry ? field + 1 : field),
            static_cast<std::uint32_t>(arguments.integer("axis")),
            arguments.integer("weight_normalization") == 1,
            arguments.integer("fix_bounding_box") == 1};
}

// Nothing is clamped here, so a limit on relax, tension or steps can come only from the kind given
// in their rows.
TAVO_MesherFilters readFilters(const Arguments& arguments)
{
    TAVO_MesherFilters filters;
    filters.filterMesh_ = arguments.isOn("filter_mesh");
    filters.relax_ = arguments.real("relax");
    filters.tension_ = arguments.real("tension");
    filters.thinningSize = arguments.real("thinning");
    filters.steps_ = arguments.count("steps");
    return filters;
}

// The flags are all bools matched by position, in another order than the rows of
// kChannelArguments: two that change places still compile and silently swap channels. Velocity is
// computed whatever its toggle says.
TAVO_MesherMagnitudes readMagnitudes(const Arguments& arguments)
{
    const auto on = [&](const char* toggle) { return arguments.isOn(toggle); };
    return {/*velocity=*/true,  /*normal=*/true,   on("force"),     on("neighbors"), /*texture=*/true,
            on("age"),          on("isolation"),   on("viscosity"), on("density"),   on("pressure"),
            on("mass"),         on("temperature"), on("vorticity"),
            /*identity=*/false, on("weights"),     on("splashity"), on("curvature"), on("precise")};
}

class VRAY_TAVO_NimboMesher : public MeshProcedural {
public:
    VRAY_TAVO_NimboMesher() : MeshProcedural(kTable, kAttributes) {}

    const char* className() const override { return "VRAY_TAVO_NimboMesher"; }

private:
    // The braces hold the three groups that are read here; completeParams() gets the same
    // arguments and the view to add the rest.
    TAVO_MesherParams buildMesherParams(const Arguments& arguments, const RenderView& view) const override
    {
        return completeParams({readGlobals(arguments), readFilters(arguments), readMagnitudes(arguments)}, arguments,
                              view);
    }
};

} // namespace

VRAY_Procedural* allocProcedural(const char*)
{
    return new VRAY_TAVO_NimboMesher;
}

// The records may outlive this call because kTable has static storage.
const VRAY_ProceduralArg* getProceduralArgs(const char*)
{
    return kTable.records();
}
