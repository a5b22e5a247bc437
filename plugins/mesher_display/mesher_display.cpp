#include "core/foundation/log_collector.h"
#include "core/mesher/tavo_mesher.h"
#include "plugins/common/display/display_node.h"
#include "plugins/common/host_vectors.h"
#include "plugins/common/node/node_support.h"
#include "plugins/common/procedural/mesh_geometry.h"
#include "plugins/mesher_display/settings/mesher_parameters.h"
#include "plugins/mesher_display/settings/mesher_settings.h"

namespace display {
namespace {

using namespace TAVO::v5_0;
using procedural::PointAttribute;

/// A point attribute of the mesh, and the toggle that asks for it; null for one that is always there.
struct FlaggedAttribute {
    bool ChannelFlags::*flag;
    PointAttribute attribute;
};

/// The texture coordinates stay at zero. Splashity and curvature, which a Stravo mesh may carry, get no attribute.
constexpr FlaggedAttribute kAttributes[] = {
    {&ChannelFlags::velocity, {"v", 3, &TAVO_Mesh::velocity_}},
    {nullptr, {"uv", 3, nullptr}},
    {&ChannelFlags::neighbors, {"num_neighbors", 1, &TAVO_Mesh::neighbors_, GA_STORE_INT32}},
    {&ChannelFlags::isolation, {"isolation_time", 1, &TAVO_Mesh::isolation_}},
    {&ChannelFlags::force, {"force", 3, &TAVO_Mesh::force_}},
    {&ChannelFlags::vorticity, {"vorticity", 3, &TAVO_Mesh::vorticity_}},
    {&ChannelFlags::age, {"age", 1, &TAVO_Mesh::age_}},
    {&ChannelFlags::viscosity, {"viscosity", 1, &TAVO_Mesh::viscosity_}},
    {&ChannelFlags::density, {"density", 1, &TAVO_Mesh::density_}},
    {&ChannelFlags::pressure, {"pressure", 1, &TAVO_Mesh::pressure_}},
    {&ChannelFlags::mass, {"mass", 1, &TAVO_Mesh::mass_}},
    {&ChannelFlags::temperature, {"temperature", 1, &TAVO_Mesh::temperature_}},
};

/// Shows particle caches as particles, or as one quick mesh of all the sequences set to Display Mesh.
class SOP_TAVO_Mesher_Display final : public DisplayNode {
public:
    using DisplayNode::DisplayNode;

private:
    bool showsParticles(int k, fpreal time) override { return !isMeshed(k, time); }
    float keptPercent(fpreal time) override { return lod(time); }

    /// A muted instance that is set to Display Mesh still makes the mesh replace the particles.
    void finishCook(const OP_Context& context, fpreal time) override
    {
        for (int k = 1, count = static_cast<int>(sequenceCount(time)); k <= count; ++k)
            if (isMeshed(k, time)) return cookMesh(context, time);
    }

    bool isMeshed(int k, fpreal time) { return evalInt(numbered("display_mesh", k).c_str(), 0, time) == 1; }
    /// A "lod" that cannot be used as it stands is its default, 100.
    float lod(fpreal time)
    {
        const settings::Rule& rule = mesherDisplayParameter("lod").rule;
        return static_cast<float>(checkedNumbers(*this, "lod", rule, time, {100}).value_or(std::vector{100.0})[0]);
    }

    /// The mesh is coarser and smoother the lower "lod" is.
    void cookMesh(const OP_Context& context, fpreal time)
    {
        const float quality = shownPercent(time);
        TAVO_MesherParams params = readMesherParams(*this, context, time);
        TAVO_Mesh mesh;
        corvane::LogCollector log;
        getTAVOMeshAprox(&params, &quality, &mesh);
        addCoreWarnings(*this, log);

        gdp->clearAndDestroy();
        for (const corvane::Vector3D& position : mesh.positions())
            gdp->setPos3(gdp->addElementBlock(1), toHost(position.as<float>()));
        for (const corvane::Tuple3U& corners : mesh.triangles()) {
            GEO_PrimPoly polygon = GEO_PrimPoly::build(gdp.get());
            for (const std::uint32_t corner : corners) polygon.appendVertex(corner);
        }
        if (mesh.numVertices_ == 0) return;

        const ChannelFlags flags = readChannelFlags(*this, time);
        for (const auto& [flag, attribute] : kAttributes)
            if (!flag || flags.*flag) procedural::addMeshAttribute(*gdp, mesh, attribute);
        if (flags.weights) procedural::addMeshWeights(*gdp, mesh);
    }
};

class OP_TAVO_Import_Operator final : public OP_Operator {
public:
    OP_TAVO_Import_Operator()
        : OP_Operator("tavo_mesher_display", "TAVO Mesher Display", node::construct<SOP_TAVO_Mesher_Display>,
                      mesherDisplayParameters(), 0, {}, OP_FLAG_GENERATOR)
    {}

    bool getHDKHelp(UT_String& help) const override { return node::readHelpFile(name, help); }
};

} // namespace
} // namespace display

void newSopOperator(OP_OperatorTable* table)
{
    table->addOperator(new display::OP_TAVO_Import_Operator);
}
