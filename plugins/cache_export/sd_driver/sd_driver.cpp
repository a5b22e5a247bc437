#include "plugins/cache_export/common/export_driver.h"
#include "plugins/cache_export/sd_driver/sd_pose.h"

namespace cache_export {
namespace {

using namespace node;
using corvane::Matrix4D;

constexpr const char* kCannotWriteCorners = "Can not write SD File face coordinates!";

/// Ends a step for a reason that is on the node already.
struct AlreadyReported {};

/// What a frame record holds of one object.
struct ObjectFrame {
    SDObjectFrame pose;
    std::vector<Vector3F> corners; ///< Only in vertex mode.
};

std::vector<PRM_Template> parameters()
{
    return {
        {PRM_SWITCHER, PRMswitcherName, "", {"1", "1", "1"}, {"Main", "Objects", "Camera"}},
        outputFileParameter("def.sd"),
        {.type = PRM_MULTIPARM,
         .name = "numobj",
         .label = "Number of Objects",
         .defaults = {"1"},
         .instances = {{PRM_TOGGLE, "obj_xform#", "Apply Object Transform", {"1"}},
                       nodePathParameter("soppath#", "SOP Path"),
                       {PRM_ORD, "mode#", "Mode", {"0"}, {"Matrix", "Vertex"}},
                       {PRM_RGB, "color#", "Color", {"1", "1", "1"}}}},
        nodePathParameter("campath", "Camera Path"),
    };
}

std::string instanceName(const char* stem, std::size_t object)
{
    return stem + std::to_string(object + 1);
}

Matrix4D localTransform(OP_Node* node, const OP_Context& context)
{
    UT_Matrix4 transform;
    if (node && node->getOpTypeID() == OBJ_OPTYPE_ID)
        static_cast<OBJ_Node*>(node)->getLocalTransform(context, transform);
    return std::bit_cast<Matrix4D>(transform);
}

Vector3D detailVector(const GU_Detail& geometry, const char* name)
{
    return fromHost(geometry.findFloatTuple(GA_ATTRIB_DETAIL, name).getV3(0)).as<double>();
}

std::tm localTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm time{};
    localtime_r(&now, &time);
    return time;
}

/// Writes a list of objects and perhaps a camera into one SD file for the whole render.
class ROP_VQ_SD_EXPORT : public ROP_Node {
public:
    using ROP_Node::ROP_Node;

    int startRender(int, fpreal startTime, fpreal endTime) override
    {
        camera_ = nullptr;
        framesWritten_ = 0;
        const fpreal time = startTime;
        if (!hasOutputFile(*this, time) || error() >= UT_ERROR_ABORT) return 0;
        startFrame_ = OP_Context(time).getFrame();
        endFrame_ = OP_Context(endTime).getFrame();
        path_.clear();
        if (succeeds([&] { writeSDScene(time); })) return 1;
        // A scene without its whole rest geometry is of no use to a reader.
        if (!path_.empty()) removeUnfinished(path_);
        return 0;
    }

    /// A reader needs two frames, so a render of one writes the next as well.
    int renderFrame(fpreal time, UT_Interrupt*) override
    {
        return succeeds([&] {
            OP_Context context(time);
            writeSDFrame(context);
            if (startFrame_ != endFrame_) return;
            context.setFrame(context.getFrame() + 1.0);
            writeSDFrame(context);
        });
    }

    int endRender() override
    {
        return succeeds([&] {
            if (!file_.isOpen()) return;
            const int closed = closeFile();
            writing_ = closed != kSuccess;
            written(closed, "Can not close Vortana SD File!");
        });
    }

private:
    /// A step that ends with an error leaves the file closed, with the whole frames before it. One whose writes failed
    /// holds a part of a record, and is removed.
    template <class Step>
    bool succeeds(Step step)
    {
        if (reportingTo(*this, step) < UT_ERROR_ABORT) return true;
        if (file_.isOpen()) {
            if (closeFile() != kSuccess) {
                addError(kOwnMessage, "EXCEPTION: Can't close Vortana SD file after ROP_VQ_SD_EXPORT_Exception "
                                      "exception was thrown");
                removeUnfinished(path_);
            }
        } else if (writing_) {
            // A failed write, or close, closed the file.
            removeUnfinished(path_);
        }
        writing_ = false;
        return false;
    }

    /// Closes the file with a header whose last frame is that of the last whole record, which a render with a step need
    /// not have at the end of its range. A reader takes as many records as the header spans, and finds each by its
    /// frame number. When it holds none, the last frame is the one before the first. A render of one frame numbers its
    /// two records 0 and 1 in the header.
    int closeFile()
    {
        const std::int64_t first = header_.startFrame;
        const std::int64_t last = framesWritten_ == 0        ? first - 1
                                  : startFrame_ == endFrame_ ? first + framesWritten_ - 1
                                                             : lastFrameWritten_;
        const auto lastFrame = static_cast<std::int32_t>(last);
        if (lastFrame != header_.endFrame && file_.writeSDLastFrame(lastFrame) != kSuccess) return kFailure;
        return file_.closeSDFile();
    }

    /// When `section` fails, reports why and then throws `summary`.
    template <class Section>
    void writeSection(const char* summary, Section section)
    {
        try {
            return section();
        } catch (const NodeException& failure) {
            failure.reportTo(*this);
        } catch (const DriverError& failure) {
            addError(kOwnMessage, failure.what());
        } catch (const AlreadyReported&) {
        }
        throw NodeException{summary};
    }

    /// Throws `message` with the file's name when a step of the writer has failed.
    void written(int result, const char* message) const
    {
        if (result != kSuccess) throw DriverError(aboutFile(message, path_, file_.error()));
    }

    [[noreturn]] void refuseInput(const std::string& message)
    {
        addError(kBadInput, message.c_str());
        throw AlreadyReported{};
    }

    /// An empty path asks for no camera; one that names no node is written without a camera, with a warning.
    void findCameraNode(fpreal time)
    {
        const std::string path = evalText(*this, "campath", time);
        OP_Node* found = path.empty() ? nullptr : findNode(path.c_str());
        if (found && found->getOpTypeID() != OBJ_OPTYPE_ID)
            addError(kBadInput, ("The node is not an OBJ node! campath=" + path).c_str());
        else
            camera_ = static_cast<OBJ_Node*>(found);
        if (!found && !path.empty())
            addWarning(kOwnMessage, ("The camera is not found: campath=" + path + "; the scene has no camera").c_str());
    }

    std::pair<SOP_Node*, const GU_Detail*> cookObject(std::size_t object, fpreal time)
    {
        const std::string parameter = instanceName("soppath", object);
        const std::string path = evalText(*this, parameter.c_str(), time);
        OP_Node* found = path.empty() ? nullptr : findNode(path.c_str());
        const std::string setting = " " + parameter + "=" + path;
        if (!found) refuseInput("Wrong SOP node is given!" + setting);
        if (found->getOpTypeID() != SOP_OPTYPE_ID) refuseInput("The node is not a SOP node!" + setting);
        auto* sop = static_cast<SOP_Node*>(found);
        const GU_Detail* geometry = sop->getCookedGeo(OP_Context(time));
        if (!geometry) refuseInput("Can not get the geometry from the SOP!" + setting);
        return {sop, geometry};
    }

    SDObject describeObject(std::size_t object, fpreal time)
    {
        const auto [sop, geometry] = cookObject(object, time);
        const GA_ROAttributeRef colour = geometry->findFloatTuple(GA_ATTRIB_DETAIL, "obj_color");
        UT_String texture;
        geometry->getDetailString("obj_tex_fname", texture);
        return {.vertexMode = evalInt(instanceName("mode", object).c_str(), 0, time) != 0,
                .colour = colour.isValid() ? fromHost(colour.getV3(0)) : colourSetting(object, time),
                .name = sop->getName(),
                .textureFile = static_cast<const char*>(texture),
                .faceCount = static_cast<std::int32_t>(geometry->getNumPrimitives())};
    }

    /// `color#` of `object`, or its default with a warning when a component is not finite.
    Vector3F colourSetting(std::size_t object, fpreal time)
    {
        const PRM_Template parameter{PRM_RGB, instanceName("color", object), "Color", {"1", "1", "1"}};
        const std::vector<float> rgb = finiteSetting(*this, parameter, time);
        return fromHost(UT_Vector3{rgb[0], rgb[1], rgb[2]});
    }

    void gatherObjects(fpreal time)
    {
        objects_.clear();
        const int count = evalInt("numobj", 0, 0);
        const char* summary = "Could not copy geometry";
        if (count <= 0)
            throw DriverError(std::string(summary) + ": numobj=" + std::to_string(count) +
                              " gives no object to export");
        while (std::ssize(objects_) < count) {
            writeSection(summary, [&] { objects_.push_back(describeObject(objects_.size(), time)); });
            if (std::ranges::count(objects_, objects_.back().name, &SDObject::name) > 1)
                throw NodeException{"Object names are the same"};
            summary = kRestGeometryFailed;
        }
    }

    void writeSDScene(fpreal time)
    {
        findCameraNode(time);
        gatherObjects(time);
        const bool single = startFrame_ == endFrame_;
        header_ = {localTime(), camera_ != nullptr, single ? 0 : startFrame_, single ? 1 : endFrame_};
        RestGeometry rest;
        writeSection(kRestGeometryFailed, [&] { rest = checkedRestGeometry(time); });
        const std::string path = evalText(*this, "file_name", time);
        openOutput(file_, &Vortana_SD_File::openSDFile, "Can not open Vortana SD file for writing", path.c_str());
        path_ = path;
        writing_ = true;
        written(file_.writeSDHeader(header_, objects_), "Can not write the SD file header");
        writeSection(kRestGeometryFailed, [&] { writeSDRestGeometry(rest); });
        if (camera_) written(writeSDCameraGeometry(time), "Failed during while writing SD File camera geometry");
    }

    /// The geometry of each object and the corners of its faces.
    using RestGeometry = std::vector<std::pair<const GU_Detail*, std::vector<Vector3F>>>;

    /// Every object passes its checks before the file is opened, so that a refused object leaves no file, and an
    /// earlier one of the same name as it was.
    RestGeometry checkedRestGeometry(fpreal time)
    {
        RestGeometry checked;
        for (std::size_t object = 0; object < objects_.size(); ++object) {
            const GU_Detail* geometry = cookObject(object, time).second;
            checked.emplace_back(geometry, cornersOf(objects_[object], *geometry));
        }
        return checked;
    }

    void writeSDRestGeometry(const RestGeometry& checked)
    {
        for (std::size_t object = 0; object < objects_.size(); ++object) {
            written(file_.writeSDObjectHeader(objects_[object]), "Can not write Vortana SD object header");
            writeCorners(checked[object].second);
            writeFaceRecords(objects_[object], *checked[object].first);
        }
    }

    /// The corners of the faces of `geometry`, three to each, once it has passed the checks of an SD object.
    static std::vector<Vector3F> cornersOf(const SDObject& object, const GU_Detail& geometry)
    {
        // A reader takes the length of every record from the rest geometry.
        if (geometry.getNumPrimitives() != object.faceCount)
            throw NodeException{"The number of polygons shall not change"};
        std::vector<Vector3F> corners;
        corners.reserve(3 * static_cast<std::size_t>(object.faceCount));
        for (GA_Offset i = 0; i < object.faceCount; ++i) {
            const GEO_Primitive face = geometry.getGEOPrimitive(i);
            if (face.getVertexCount() != 3)
                throw NodeException{"Input geometry shall contain only triangular polygons"};
            if (face.getTypeId() != GEO_PRIMPOLY) throw NodeException{"Not a polygon"};
            for (int k = 0; k < 3; ++k) corners.push_back(fromHost(geometry.getPos3(face.getPointOffset(k))));
        }
        // A reader would place the whole object nowhere.
        if (const auto unplaced = std::ranges::count_if(corners, [](const Vector3F& c) { return !isFinite(c); }))
            throw DriverError(std::to_string(unplaced) + " of the " + std::to_string(corners.size()) +
                              " face corners of " + object.name + " have a position that is not a finite number");
        return corners;
    }

    void writeCorners(std::span<const Vector3F> corners)
    {
        for (const Vector3F& corner : corners) written(file_.writeSDVertex(corner), kCannotWriteCorners);
    }

    void writeFaceRecords(const SDObject& object, const GU_Detail& geometry)
    {
        const GA_ROAttributeRef ofVertices = geometry.findTextureAttribute(GA_ATTRIB_VERTEX);
        const GA_ROAttributeRef ofPoints = geometry.findTextureAttribute(GA_ATTRIB_POINT);
        std::int32_t corner = 0;
        FiniteValues finite;
        for (GA_Offset i = 0; i < geometry.getNumPrimitives(); ++i) {
            const GEO_Primitive face = geometry.getGEOPrimitive(i);
            std::array<Vector3F, 3> textures{};
            for (int k = 0; k < 3; ++k) {
                textures[k] = finite(fromHost(ofVertices.isValid() ? ofVertices.getV3(face.getVertexOffset(k))
                                                                   : ofPoints.getV3(face.getPointOffset(k))));
                written(file_.writeSDInt(corner++), "Can not write SD File face index!");
            }
            written(file_.writeSDFaceTextures(textures), "Can not write SD File face textures!");
            written(file_.writeSDFaceVisibility(1), "Can not write SD File face visiblity values!");
            written(file_.writeSDInt(1), "Can not write SD face material index!");
        }
        finite.reportTo(*this, "the texture coordinates of " + object.name);
    }

    int writeSDCameraGeometry(fpreal time)
    {
        const auto value = [&](const char* name) { return static_cast<float>(camera_->evalFloat(name, 0, time)); };
        return file_.writeSDCameraPosition(
            {2 * std::atan(0.5F * value("aperture") / value("focal")), value("near"), value("far")});
    }

    void writeSDFrame(const OP_Context& context)
    {
        writeSection("Failed during while writing SD File animated geometry",
                     [&] { writeSDAnimatedGeometry(context); });
        if (camera_) written(writeSDCameraAnimation(context), "Failed during while writing SD File camera animation");
        ++framesWritten_;
        lastFrameWritten_ = context.getFrame();
    }

    /// Every object is cooked and checked before any of the frame is written, so that the file holds whole frames.
    void writeSDAnimatedGeometry(const OP_Context& context)
    {
        const std::vector<ObjectFrame> frame = gatherObjectFrames(context);
        written(file_.writeSDFrameNumber(context.getFrame()), "Can not write SD frame number!");
        for (std::size_t object = 0; object < objects_.size(); ++object) {
            written(file_.writeSDObjectFrameHeader(objects_[object].name, frame[object].pose),
                    "Can not write SD object frame header");
            writeCorners(frame[object].corners);
        }
    }

    std::vector<ObjectFrame> gatherObjectFrames(const OP_Context& context)
    {
        const fpreal time = context.getTime();
        std::vector<ObjectFrame> frame;
        for (std::size_t object = 0; object < objects_.size(); ++object) {
            const auto [sop, geometry] = cookObject(object, time);
            const bool placed = evalInt(instanceName("obj_xform", object).c_str(), 0, time) != 0;
            SDObjectFrame& pose =
                frame.emplace_back(placed ? poseOf(localTransform(sop->getParent(), context)) : SDObjectFrame{}).pose;
            pose.cgPosition = detailVector(*geometry, "CG_pos");
            pose.cgVelocity = detailVector(*geometry, "CG_vel");
            pose.cgRotation = detailVector(*geometry, "CG_rot");
            if (objects_[object].vertexMode) frame.back().corners = cornersOf(objects_[object], *geometry);
        }
        return frame;
    }

    int writeSDCameraAnimation(const OP_Context& context)
    {
        UT_String targetPath;
        camera_->LOOKAT(targetPath, context.getTime());
        const Matrix4D transform = localTransform(camera_, context);
        const Matrix4D target = localTransform(camera_->findNode(targetPath), context);
        return file_.writeSDCameraFrame({narrowed(transform), transform.row(3).as<float>(), target.row(3).as<float>()});
    }

    static constexpr const char* kRestGeometryFailed = "Failed during while writing SD File rest geometry";

    Vortana_SD_File file_;
    /// Of the file of this render.
    std::string path_;
    /// From the opening of `path_` until it is closed by this driver.
    bool writing_ = false;
    /// As they were at the start of the render.
    std::vector<SDObject> objects_;
    OBJ_Node* camera_ = nullptr;
    int startFrame_ = 0;
    int endFrame_ = 0;
    /// As it was written at the start of the render.
    SDHeader header_;
    /// Whole frame records, each with every object and the camera.
    std::int32_t framesWritten_ = 0;
    std::int32_t lastFrameWritten_ = 0;
};

} // namespace
} // namespace cache_export

void newDriverOperator(OP_OperatorTable* table)
{
    using namespace cache_export;
    table->addOperator(
        new OP_VQ_Export_Operator("vq_sd_export", "VQ SD Export", construct<ROP_VQ_SD_EXPORT>, parameters(), 0));
}
