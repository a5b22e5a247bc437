#include "plugins/cache_import/common/input_file.h"
#include "plugins/cache_import/mesh_node/mesh_file.h"
#include "plugins/common/host_vectors.h"

namespace cache_import {
namespace {

using namespace node;

constexpr const char* kVariables[] = {"VX", "VY", "VZ", "TEXVECX", "TEXVECY", "TEXVECZ"};
// The frames that five characters number, a minus sign among them: as many before frame 0 as after it.
constexpr std::int64_t kFirstProbed = -9999;
constexpr std::int64_t kLastProbed = 9999;

std::vector<PRM_Template> parameters()
{
    std::vector<PRM_Template> all{
        {PRM_SWITCHER, PRMswitcherName, "", {"7", "3", "4"}, {"Main", "Cache", "Attributes"}},
        ImportNode::fileParameter(),
        ImportNode::missingParameter(),
        {PRM_FLT, "scale", "Scale", {"1"}, {}, PRM_Range{0, 10}},
    };
    ImportNode::appendSequenceParameters(all);
    ImportNode::appendAttributeParameters(all, "vel", "Velocity", "Velocity", PRM_XYZ, {"$VX", "$VY", "$VZ"});
    ImportNode::appendAttributeParameters(all, "tex", "Texture", "Texture", PRM_XYZ,
                                          {"$TEXVECX", "$TEXVECY", "$TEXVECZ"});
    return all;
}

UT_Vector3 valueAt(const std::vector<UT_Vector3>& values, GA_Offset point)
{
    return values.empty() ? UT_Vector3{} : values[point];
}

class SOP_VQ_MESH_IMPORT final : public ImportNode {
public:
    SOP_VQ_MESH_IMPORT(OP_Node* parent, const char* name, const OP_Operator* type) : ImportNode(parent, name, type)
    {
        disableParms();
    }

    /// Goes by the values of the last cook.
    unsigned disableParms() override
    {
        return enableParm("core", cacheMode() == kCoreFrames) + enableParm("vel_in", velocityMode_ == kAdd) +
               enableParm("tex_in", textureMode_ == kAdd);
    }

private:
    int prepareCook(fpreal time) override
    {
        UT_String raw;
        evalStringRaw(raw, "fname");
        if (std::exchange(fileName_, static_cast<const char*>(raw)) != static_cast<const char*>(raw))
            detectFrameRange();
        reportEmptySequence(time);
        textureMode_ = evalInt("tex", 0, time);
        velocityMode_ = evalInt("vel", 0, time);
        return 0;
    }

    /// Sets "range" to the first unbroken run of frames whose files exist. A name without a frame names the same file
    /// at every frame, and so gets every frame of the probe. When there is none, the range holds no frame.
    void detectFrameRange()
    {
        std::string tested;
        bool testedExists = false;
        const auto exists = [&](std::int64_t frame) {
            if (std::string file = fileOf(frame); file != tested) {
                testedExists = InputFile(file).isOpen();
                tested = std::move(file);
            }
            return testedExists;
        };
        std::int64_t frame = kFirstProbed;
        while (frame <= kLastProbed && !exists(frame)) ++frame;
        sequence_ = frame <= kLastProbed ? FrameRange{frame, frame} : FrameRange{0, -1};
        if (sequence_.first <= sequence_.last)
            while (sequence_.last < kLastProbed && exists(sequence_.last + 1)) ++sequence_.last;
        setFloat("range", 0, static_cast<fpreal>(sequence_.first));
        setFloat("range", 1, static_cast<fpreal>(sequence_.last));
    }

    /// Only while the range holds no frame: once the user gives it frames, their files speak for themselves.
    void reportEmptySequence(fpreal time)
    {
        if (sequence_.first <= sequence_.last || evalInt("range", 0, time) <= evalInt("range", 1, time)) return;
        const std::string text = "Can not find a Vortana Mesh file of " + fileName_ + " at the frames " +
                                 std::to_string(kFirstProbed) + " to " + std::to_string(kLastProbed);
        reportMissing(text.c_str(), time);
    }

    FrameRange sequence() const override { return sequence_; }

    std::unique_ptr<LoadedFrame> load(const std::string& path, fpreal) override { return loadMeshFile(path); }

    void build(const LoadedFrame& loaded, fpreal time) override
    {
        if (error() >= UT_ERROR_ABORT) return;
        const auto& mesh = static_cast<const Vortana_Mesh_File&>(loaded);
        const Operation operation("Rendering Vortana Mesh");
        addElements(mesh, scaleAt(time), operation);
        pointCount_ = gdp->getNumPoints();

        // A value that the attribute cannot hold leaves the file's value at its point.
        const auto fill = [&](GA_RWAttributeRef target, int mode, const std::vector<UT_Vector3>& stored,
                              const char* parameter) {
            const bool varies = hasExpression(parameter);
            AddedValues values(parameter, false);
            std::array<double, 3> value{};
            for (currentPoint_ = 0; currentPoint_ < pointCount_; ++currentPoint_) {
                operation.check();
                currentVelocity_ = valueAt(mesh.velocities, currentPoint_);
                currentTexture_ = valueAt(mesh.textures, currentPoint_);
                if (mode == kAdd && (varies || currentPoint_ == 0))
                    for (int k = 0; k < 3; ++k) value[k] = evalFloat(parameter, k, time);
                const bool added = mode == kAdd && values.fit(value);
                target.setV3(currentPoint_, added
                                                ? UT_Vector3{static_cast<float>(value[0]), static_cast<float>(value[1]),
                                                             static_cast<float>(value[2])}
                                                : valueAt(stored, currentPoint_));
            }
            values.reportTo(*this, pointCount_);
        };
        if (textureMode_ == kKeep || textureMode_ == kAdd) {
            fill(gdp->addTextureAttribute(GA_ATTRIB_POINT), textureMode_, mesh.textures, "tex_in");
            addWeights(mesh);
        }
        if (velocityMode_ == kKeep || velocityMode_ == kAdd)
            fill(gdp->addVelocityAttribute(GA_ATTRIB_POINT), velocityMode_, mesh.velocities, "vel_in");
    }

    void addElements(const Vortana_Mesh_File& mesh, float scale, const Operation& operation)
    {
        for (const UT_Vector3& position : mesh.vertices) {
            operation.check();
            gdp->setPos3(gdp->addElementBlock(1), toHost(fromHost(position) * scale));
        }
        for (const corvane::Tuple3U& face : mesh.faces) {
            operation.check();
            GEO_PrimPoly polygon = GEO_PrimPoly::build(gdp.get());
            for (const std::uint32_t point : face) polygon.appendVertex(point);
        }
    }

    void addWeights(const Vortana_Mesh_File& mesh)
    {
        gdp->addFloatTuple(GA_ATTRIB_DETAIL, "num_fluids", 1).setFloat(0, static_cast<float>(mesh.fluidCount));
        for (std::uint32_t fluid = 0; fluid < mesh.fluidCount; ++fluid) {
            const GA_RWAttributeRef target =
                gdp->addFloatTuple(GA_ATTRIB_POINT, ("text_wght" + std::to_string(fluid)).c_str(), 1);
            for (GA_Offset point = 0; point < pointCount_; ++point)
                target.setFloat(point, mesh.weights[point * mesh.fluidCount + fluid]);
        }
    }

    float ownVariable(int index) const override
    {
        return fromHost(index < 3 ? currentVelocity_ : currentTexture_)[index % 3];
    }

    std::string fileName_;
    FrameRange sequence_;
    int textureMode_ = kKeep;
    int velocityMode_ = kKeep;
    /// As the file has them for the point being built.
    UT_Vector3 currentVelocity_{};
    UT_Vector3 currentTexture_{};
};

} // namespace
} // namespace cache_import

void newSopOperator(OP_OperatorTable* table)
{
    using namespace cache_import;
    table->addOperator(new OP_VQ_Import_Operator("vq_mesh_import", "VQ Mesh Import", construct<SOP_VQ_MESH_IMPORT>,
                                                 parameters(), kVariables));
}
