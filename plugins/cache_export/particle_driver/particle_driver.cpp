/*
 * Registers an export node that writes the points of one surface operator per frame, either as
 * full particle records with a header or as small proxy records. The "file_type" setting picks the
 * path in `exportFrame`; both paths first select the points with finite positions, then open the
 * file, write the header with their number, write the records and close. The full path also turns
 * the node's settings into the header and reads attributes through `RecordSource`. Values that are
 * not finite are replaced by 0 and counted on the way, and one warning follows after the close.
 */
#include "plugins/cache_export/common/export_driver.h"
#include "plugins/cache_export/formats/particle_writer.h"
#include "plugins/cache_export/formats/proxy_writer.h"

namespace cache_export {
namespace {

using namespace node;
using Record = Vortana_Particle_Record;

// The values are the positions in the "file_type" menu, so both must keep the same order.
enum FileType { kBin, kProxy };

constexpr const char* kCannotOpen = "Can not open Vortana BIN file";
constexpr const char* kCannotWriteHeader = "Can not write Vortana BIN file header";
constexpr const char* kCannotWriteData = "Can not write Vortana BIN File particle data";
constexpr const char* kCannotClose = "Can not close the Vortana BIN File!";

/// By the entries of the "fluid_type" menu.
constexpr std::int32_t kFluidTypeCodes[] = {1, 8, 5, 7};

// Pairs a point attribute with the record field that it fills. `RecordSource` sizes its arrays by
// these tables, so a new row is read without further changes, but it reaches the file only if
// `write_part_data` writes the field.
constexpr std::pair<const char*, Vector3F Record::*> kVectorFields[] = {
    {"v", &Record::velocity}, {"force", &Record::force}, {"vorticity", &Record::vorticity}, {"N", &Record::normal}};

constexpr std::pair<const char*, float Record::*> kScalarFields[] = {{"age", &Record::age},
                                                                     {"isolation_time", &Record::isolationTime},
                                                                     {"viscosity", &Record::viscosity},
                                                                     {"density", &Record::density},
                                                                     {"pressure", &Record::pressure},
                                                                     {"mass", &Record::mass},
                                                                     {"temperature", &Record::temperature}};

// The two 3s are the least and the greatest tuple size: an attribute with 2 or 4 components is not
// taken.
GA_ROAttributeRef findVector(const GU_Detail& geometry, const char* name)
{
    return geometry.findFloatTuple(GA_ATTRIB_POINT, name, 3, 3);
}

/// Reads points as records. An attribute that is missing, or not of the field's kind, gives zeros.
class RecordSource {
public:
    // Finds every attribute once, so that `at` does no search by name for each point. The geometry
    // is held by reference and must outlive this object.
    explicit RecordSource(const GU_Detail& geometry)
        : geometry_(geometry), texture_(geometry.findTextureAttribute(GA_ATTRIB_POINT)),
          infoBits_(geometry.findIntTuple(GA_ATTRIB_POINT, "info_bits")),
          neighbours_(geometry.findIntTuple(GA_ATTRIB_POINT, "num_neighbors")),
          id_(geometry.findIntTuple(GA_ATTRIB_POINT, "id"))
    {
        // Index i links each reference to its row in the table; `at` relies on the same pairing.
        for (std::size_t i = 0; i < vectors_.size(); ++i) vectors_[i] = findVector(geometry, kVectorFields[i].first);
        for (std::size_t i = 0; i < scalars_.size(); ++i)
            scalars_[i] = geometry.findFloatTuple(GA_ATTRIB_POINT, kScalarFields[i].first);
    }

    /// `countdown` is the id of a point when there are no ids. Values that are not finite become 0, counted in
    /// `finite`.
    Record at(GA_Offset point, std::int32_t countdown, FiniteValues& finite) const
    {
        Record record;
        // Not passed through `finite`: `writtenPoints` has already dropped the points whose
        // position would need it.
        record.position = fromHost(geometry_.getPos3(point));
        for (std::size_t i = 0; i < vectors_.size(); ++i)
            record.*kVectorFields[i].second = finite(fromHost(vectors_[i].getV3(point)));
        for (std::size_t i = 0; i < scalars_.size(); ++i)
            record.*kScalarFields[i].second = finite(scalars_[i].getFloat(point));
        record.texture = finite(fromHost(texture_.getV3(point)));
        // Only the low 16 bits fit the field: 65537 becomes 1.
        record.infoBits = static_cast<std::int16_t>(infoBits_.getInt(point));
        // Under the name that the particle import node gives the field; the meshers' core and splash shares go by it.
        record.neighbours = neighbours_.getInt(point);
        // The choice is made for the whole geometry, so real ids and countdown numbers never mix
        // in one frame.
        record.id = id_.isValid() ? id_.getInt(point) : countdown;
        return record;
    }

private:
    const GU_Detail& geometry_;
    GA_ROAttributeRef texture_, infoBits_, neighbours_, id_;
    std::array<GA_ROAttributeRef, std::size(kVectorFields)> vectors_;
    std::array<GA_ROAttributeRef, std::size(kScalarFields)> scalars_;
};

/// The points whose positions are finite, which alone are written, as readers leave the others out. A warning counts
/// those left out.
std::vector<GA_Offset> writtenPoints(OP_Node& driver, const GU_Detail& geometry, const std::string& source,
                                     const char* file)
{
    // Holds offsets and not copies of points. Its size becomes the particle count in the file's
    // header, which is why the selection has to be finished before anything is written.
    std::vector<GA_Offset> points;
    points.reserve(geometry.getNumPoints());
    for (GA_Offset point = 0; point < geometry.getNumPoints(); ++point)
        if (isFinite(fromHost(geometry.getPos3(point)))) points.push_back(point);
    if (const GA_Size left = geometry.getNumPoints() - std::ssize(points); left > 0)
        driver.addWarning(kOwnMessage,
                          (std::to_string(left) + " of the " + std::to_string(geometry.getNumPoints()) + " points of " +
                           source + " have a position that is not a finite number and are left out of " + file)
                              .c_str());
    return points;
}

/// The parameters that only the header of a BIN file has a place for.
std::vector<PRM_Template> headerParameters()
{
    const auto statistic = [](const char* name, const char* label, const char* value, fpreal limit) {
        return PRM_Template{PRM_FLT_J, name, label, {value}, {}, PRM_Range{-limit, limit}};
    };
    // `parameters` states the number of these entries, 17, in its switcher, so adding or removing
    // one means changing that number too. `headerReals` finds the real settings here by name, and
    // their defaults stand in for values that cannot be used.
    return {
        {PRM_STRING, "fluid_name", "Fluid Name", {"Fluid"}},
        {PRM_ORD, "fluid_type", "Fluid Type", {"2"}, {"Gas", "Liquid", "Dumb", "Elastics"}},
        {PRM_ORD, "fps", "Frames/Sec", {"0"}, {"30", "25", "24"}},
        {PRM_FLT_J, "scene_scale", "Scene Scale", {"1"}},
        {PRM_FLT_J, "radius", "Particle Radius", {"0.1"}},
        statistic("pressure_min", "Pressure (Min)", "-100", 100),
        statistic("pressure_max", "Pressure (Max)", "100", 100),
        statistic("pressure_avg", "Pressure (Avg)", "0", 100),
        statistic("speed_min", "Speed (Min)", "-100", 100),
        statistic("speed_max", "Speed (Max)", "100", 100),
        statistic("speed_avg", "Speed (Avg)", "0", 100),
        statistic("temp_min", "Temperature (Min)", "-1000", 1000),
        statistic("temp_max", "Temperature (Max)", "1000", 1000),
        statistic("temp_avg", "Temperature (Avg)", "0", 1000),
        {PRM_XYZ_J, "emitter_pos", "Emitter Position", {"0", "0", "0"}},
        {PRM_XYZ_J, "emitter_rot", "Emitter Rotation", {"0", "0", "0"}},
        {PRM_XYZ_J, "emitter_scl", "Emitter Scale", {"1", "1", "1"}},
    };
}

int fileTypeCallback(OP_Node& driver, fpreal time)
{
    const int type = driver.evalInt("file_type", 0, time);
    // Replaces whatever file name was set with the default for the chosen type. For a value
    // outside the menu the name is left alone.
    if (type == kBin || type == kProxy) driver.setString("file_name", type == kBin ? "def.bin" : "def.pxy");
    return 1;
}

std::vector<PRM_Template> parameters()
{
    // The switcher deals out the parameters that follow it by position: the first 3 go to "Main"
    // and the next 17 to "Particle File". Order and numbers must therefore change together.
    std::vector<PRM_Template> all{
        {PRM_SWITCHER, PRMswitcherName, "", {"3", "17"}, {"Main", "Particle File"}},
        outputFileParameter("def.bin"),
        {PRM_ORD, "file_type", "File Type", {"0"}, {"Bin", "Proxy"}, {}, fileTypeCallback},
        nodePathParameter("soppath", "SOP Path"),
    };
    // Appended last, so that these fill the second tab.
    std::ranges::move(headerParameters(), std::back_inserter(all));
    return all;
}

class ROP_VQ_PARTICLE_EXPORT : public FrameDriver {
public:
    using FrameDriver::FrameDriver;

    unsigned disableParms() override
    {
        // Read at time 0, as no frame is being exported here; `exportFrame` reads the setting at
        // the frame's own time.
        const bool hasHeader = evalInt("file_type", 0, 0) == kBin;
        unsigned changes = 0;
        // Goes through the same list that defines the parameters, so a new header setting is
        // greyed out for proxy files without a change here.
        for (const PRM_Template& parameter : headerParameters())
            changes += enableParm(parameter.name.c_str(), hasHeader);
        return changes;
    }

private:
    void exportFrame(const Frame& frame) override
    {
        // Read anew for each frame, so an animated setting may change the type from one frame to
        // the next.
        const int type = evalInt("file_type", 0, frame.time);
        if (type == kBin) exportBinFrame(frame);
        if (type == kProxy) exportProxyFrame(frame);
        // A value that fits neither type is refused before any file has been opened, so an
        // existing file keeps its contents.
        if (type != kBin && type != kProxy)
            throw DriverError("Setting file_type=" + std::to_string(type) +
                              " names no file type, of which 0 is Bin and 1 Proxy; nothing is written to " +
                              frame.file);
    }

    /// A real setting of the header, or its default with a warning when the header cannot hold it.
    std::vector<float> headerReals(const std::string& name, fpreal time)
    {
        // Built once, because a single header looks up 14 settings.
        static const std::vector<PRM_Template> parameters = headerParameters();
        // The result of the search is used unchecked, so `name` must be spelled exactly as in
        // `headerParameters`.
        return finiteSetting(*this, *std::ranges::find(parameters, name, &PRM_Template::name), time);
    }

    Vortana_Particle_Header headerOf(const Frame& frame, std::int32_t particleCount)
    {
        // For settings with one component, hence the [0].
        const auto real = [&](const std::string& name) { return headerReals(name, frame.time)[0]; };
        // Builds the names from a prefix: "temp" reads "temp_min", "temp_max" and "temp_avg".
        const auto statistics = [&](const std::string& of) {
            return Statistics{real(of + "_min"), real(of + "_max"), real(of + "_avg")};
        };
        const auto vector = [&](const char* name) {
            const std::vector<float> components = headerReals(name, frame.time);
            return Vector3F{components[0], components[1], components[2]};
        };
        // Unsigned, so that one comparison below catches both ends: -1 becomes a huge number and,
        // like 4, falls back to entry 0 with code 1. Menu entry 2 gives code 5.
        const auto fluidType = static_cast<std::size_t>(evalInt("fluid_type", 0, frame.time));
        // The elapsed time below is this number divided by the frame rate, so frame 48 at 24
        // frames a second gives 2 seconds. A rate of 0 gives 0 and avoids the division.
        const int number = OP_Context(frame.time).getFrame();
        return {.fluidName = evalText(*this, "fluid_name", frame.time),
                .sceneScale = real("scene_scale"),
                .fluidType = kFluidTypeCodes[fluidType < std::size(kFluidTypeCodes) ? fluidType : 0],
                // A scene slower than a frame a second has no rate that the header holds.
                .elapsedTime =
                    framesPerSecond_ > 0 ? static_cast<float>(number) / static_cast<float>(framesPerSecond_) : 0.0F,
                .frame = number,
                .framesPerSecond = framesPerSecond_,
                .particleCount = particleCount,
                .radius = real("radius"),
                .pressure = statistics("pressure"),
                .speed = statistics("speed"),
                .temperature = statistics("temp"),
                .emitterPosition = vector("emitter_pos"),
                .emitterRotation = vector("emitter_rot"),
                .emitterScale = vector("emitter_scl")};
    }

    void exportBinFrame(const Frame& frame)
    {
        // Selected first, because the header needs the number of points that remain and not the
        // number in the geometry.
        const std::vector<GA_Offset> points = writtenPoints(*this, frame.geometry, frame.source, frame.file);
        const auto count = static_cast<std::int32_t>(points.size());
        // Made before the file is opened, so the settings have been evaluated by the time the old
        // contents are lost.
        const Vortana_Particle_Header header = headerOf(frame, count);
        const RecordSource records(frame.geometry);
        FiniteValues finite;
        Vortana_Particle_Writer writer;
        openFrameFile(writer, &Vortana_Particle_Writer::open_part_file, kCannotOpen, frame.file);
        require(writer.write_part_file_header(header), kCannotWriteHeader);
        for (std::int32_t i = 0; i < count; ++i) {
            frame.operation.check();
            // Without an "id" attribute three points get the ids 3, 2 and 1. Counting from the
            // written points and not from the geometry's keeps the numbers free of gaps when some
            // points were left out.
            require(writer.write_part_data(records.at(points[i], count - i, finite)), kCannotWriteData);
        }
        // Part of the format even though it has no entries; it must follow the last record.
        require(writer.write_additional_data(), "Can not write the additional data section");
        require(writer.close_part_file(), kCannotClose);
        finite.reportTo(*this, "the points of " + frame.source);
    }

    void exportProxyFrame(const Frame& frame)
    {
        const std::vector<GA_Offset> points = writtenPoints(*this, frame.geometry, frame.source, frame.file);
        // The only attribute that a proxy record takes, so no `RecordSource` is built.
        const GA_ROAttributeRef velocity = findVector(frame.geometry, "v");
        FiniteValues finite;
        Vortana_ParticlePxy_Writer writer;
        openFrameFile(writer, &Vortana_ParticlePxy_Writer::open_part_file, kCannotOpen, frame.file);
        require(writer.write_part_file_header(static_cast<std::int32_t>(points.size())), kCannotWriteHeader);
        for (const GA_Offset point : points) {
            frame.operation.check();
            // Every proxy record gets id 0, even when the points have ids. The position is finite
            // by the selection above, so only the velocity goes through `finite`.
            require(writer.write_part_data(0, fromHost(frame.geometry.getPos3(point)),
                                           finite(fromHost(velocity.getV3(point)))),
                    kCannotWriteData);
        }
        require(writer.close_part_file(), kCannotClose);
        finite.reportTo(*this, "the points of " + frame.source);
    }

    // Taken from the host once, when the node is constructed, and cut to a whole number: 29.97
    // becomes 29 and 0.5 becomes 0, which `headerOf` has to allow for.
    std::int32_t framesPerSecond_ = static_cast<std::int32_t>(OPgetDirector()->getFramesPerSecond());
};

} // namespace
} // namespace cache_export

// The host looks this function up by name when it loads the plugin. The final 1 limits the node to
// one input, which "soppath" follows.
void newDriverOperator(OP_OperatorTable* table)
{
    using namespace cache_export;
    table->addOperator(new OP_VQ_Export_Operator("vq_particle_export", "VQ Particle Export",
                                                 construct<ROP_VQ_PARTICLE_EXPORT>, parameters(), 1));
}
