/*
 * Turns a particle cache into points and attributes of the host, with a row of kFormats choosing
 * the reader and the way LOD and scale apply. prepareCook stores the menu choices in members, load
 * has the chosen reader fill a ParticleFrame, and build makes geometry from that frame, so both
 * depend on what prepareCook stored. build settles which rows are kept, then adds the points, then
 * writes the attributes, with Build::rowOf leading from a point back to its row. While a parameter
 * is evaluated per point, currentFrame_ and currentRow_ tell ownVariable which particle's values
 * to return.
 */
#include "plugins/cache_import/particle_node/particle_frame.h"

#include <cmath>

namespace cache_import {
namespace {

using namespace node;

/// A point attribute with a menu. The defaults of its value parameter are the local variables of its components.
struct MenuAttribute {
    const char* menu;
    const char* attribute;
    const char* label;
    PRM_Type type;
    std::array<const char*, 3> variables;
    // Must stay declared after label, because members are initialized in the order of their
    // declaration and a row without its own itemName copies label.
    const char* itemName = label;

    int size() const { return type == PRM_XYZ ? 3 : 1; }
};

// The rows stand in the order of the BIN record's fields, because build pairs mode i with point
// column i and ownVariable counts components through the columns. A row moved here alone would put
// one attribute's mode on another's values. The id stays last, as the span below cuts off the last
// row.
constexpr MenuAttribute kMenuAttributes[] = {
    {"vel", "v", "Velocity", PRM_XYZ, {"VX", "VY", "VZ"}},
    {"force", "force", "Force", PRM_XYZ, {"FX", "FY", "FZ"}},
    {"vorticity", "vorticity", "Vorticity", PRM_XYZ, {"VORTX", "VORTY", "VORTZ"}},
    {"normal", "N", "Normal", PRM_XYZ, {"NX", "NY", "NZ"}},
    {"num_neighbors", "num_neighbors", "Number of Neighbors", PRM_INT, {"NUM_NEIGH"}},
    {"texture_vector", "uv", "Texture Vector", PRM_XYZ, {"TEXVECX", "TEXVECY", "TEXVECZ"}},
    {"info_bits", "info_bits", "Information Bits", PRM_INT, {"INFOBITS"}, "Info Bits"},
    {"age", "age", "Age", PRM_FLT, {"AGE"}},
    {"isolation_time", "isolation_time", "Isolation Time", PRM_FLT, {"ISOTIME"}},
    {"viscosity", "viscosity", "Viscosity", PRM_FLT, {"VISC"}},
    {"density", "density", "Density", PRM_FLT, {"DENS"}},
    {"pressure", "pressure", "Pressure", PRM_FLT, {"PRESS"}},
    {"mass", "mass", "Mass", PRM_FLT, {"MASS"}},
    {"temperature", "temperature", "Temperature", PRM_FLT, {"TEMP"}},
    {"id", "id", "Particle ID", PRM_INT, {"PT"}, "Id"},
};

/// The id has no variable of its own.
constexpr auto kAttributesWithVariables = std::span(kMenuAttributes).first(std::size(kMenuAttributes) - 1);

/// What differs between the formats.
struct Format {
    void (*read)(const std::string& path, ParticleFrame& frame);
    /// Its columns are the first rows of `kMenuAttributes`, and LOD applies as it is read. Otherwise every column
    /// becomes an attribute, and LOD applies as the points are made.
    bool hasRecords;
    bool scaleFixedAtLoad;
};

/// By the entries of the "ftype" menu.
constexpr Format kFormats[] = {{readBinFile, true, true}, {readProxyFile, true, false}, {readVpcFile, false, false}};
constexpr int kBin = 0;
constexpr int kParticleSystem = 1;

/// Every how many particles one is kept; LOD 0 keeps only the first.
std::int64_t keepInterval(std::int64_t lod)
{
    // Rounds 100 / |lod| up: LOD 100 gives 199 / 100 = 1, LOD 30 gives 129 / 30 = 4, and LOD -50
    // counts as 50 and gives 2. LOD 0 would divide by zero and gets 2^32 instead, more than a
    // 32-bit particle count can reach, so that row 0 is the one multiple of it.
    return lod == 0 ? std::int64_t{1} << 32 : (99 + std::abs(lod)) / std::abs(lod);
}

std::string valueParameter(const MenuAttribute& attribute)
{
    return std::string(attribute.menu) + "_in";
}

std::vector<PRM_Template> parameters()
{
    // The switcher's numbers count the parameters on each tab. The 30 is a menu and a value for
    // each of the 15 rows of kMenuAttributes, so a new row there needs 2 more; a wrong count moves
    // later parameters onto the wrong tab.
    std::vector<PRM_Template> all{
        {PRM_SWITCHER, PRMswitcherName, "", {"9", "3", "30", "2"}, {"Main", "Cache", "Attributes", "Display"}},
        ImportNode::fileParameter(),
        {PRM_ORD, "ftype", "File Type", {"0"}, {"Bin", "Proxy", "VPC"}},
        ImportNode::missingParameter(),
        {PRM_FLT, "scale", "Scale", {"1"}, {}, PRM_Range{1e-5, 10}},
        {PRM_INT, "lod", "LOD", {"100"}, {}, PRM_Range{0, 100}},
    };
    ImportNode::appendSequenceParameters(all);
    for (const MenuAttribute& attribute : kMenuAttributes) {
        std::vector<std::string> defaults(attribute.size(), "$");
        for (int k = 0; k < attribute.size(); ++k) defaults[k] += attribute.variables[k];
        ImportNode::appendAttributeParameters(all, attribute.menu, attribute.label, attribute.itemName, attribute.type,
                                              defaults);
    }
    all.push_back({PRM_ORD, "display", "Display Type", {"0"}, {"Points", "Particle System"}});
    all.push_back({PRM_TOGGLE, "bbox", "Show Bounding Box"});
    return all;
}

std::vector<const char*> variableNames()
{
    // A name's place in this list is the index that ownVariable receives: VX is 0, FX is 3 and
    // NUM_NEIGH is 12, after four vectors.
    std::vector<const char*> names;
    for (const MenuAttribute& attribute : kAttributesWithVariables)
        names.insert(names.end(), attribute.variables.begin(), attribute.variables.begin() + attribute.size());
    return names;
}

class SOP_VQ_PARTICLE_IMPORT final : public ImportNode {
public:
    SOP_VQ_PARTICLE_IMPORT(OP_Node* parent, const char* name, const OP_Operator* type) : ImportNode(parent, name, type)
    {
        disableParms();
    }

    /// Goes by the values of the last cook.
    unsigned disableParms() override
    {
        // The results are added rather than joined with ||, which would skip the second call once
        // the first had changed something.
        unsigned changes =
            enableParm("core", cacheMode() == kCoreFrames) + enableParm("lod", cacheMode() == kCurrentFrame);
        for (std::size_t i = 0; i < attributeMode_.size(); ++i) {
            const bool applies = i == 0 || fileType_ == kBin;
            changes += enableParm(kMenuAttributes[i].menu, applies);
            changes += enableParm(valueParameter(kMenuAttributes[i]).c_str(), applies && attributeMode_[i] == kAdd);
        }
        return changes;
    }

private:
    /// The frame being built, and which of its rows become points; all of them unless it is thinned.
    struct Build {
        const ParticleFrame& frame;
        fpreal time;
        // Kept apart from keptRows, because an empty list can also be the result of thinning, and
        // must then mean no points rather than all rows.
        bool isThinned = false;
        std::vector<std::uint32_t> keptRows{};

        GA_Size points() const { return static_cast<GA_Size>(isThinned ? keptRows.size() : frame.rows); }
        std::size_t rowOf(GA_Offset point) const { return isThinned ? keptRows[point] : point; }
    };

    int prepareCook(fpreal time) override
    {
        for (std::size_t i = 0; i < attributeMode_.size(); ++i)
            attributeMode_[i] = evalInt(kMenuAttributes[i].menu, 0, time);
        fileType_ = evalInt("ftype", 0, time);
        if (fileType_ < 0 || fileType_ >= std::ssize(kFormats))
            addError(kOwnMessage, ("Setting ftype=" + std::to_string(fileType_) +
                                   " names no file type, of which 0 is Bin, 1 Proxy and 2 VPC; no file is read")
                                      .c_str());
        return fileType_;
    }

    std::unique_ptr<LoadedFrame> load(const std::string& path, fpreal time) override
    {
        // prepareCook reports a bad file type as an error but still returns it, so the index into
        // kFormats is checked here as well.
        if (fileType_ < 0 || fileType_ >= std::ssize(kFormats)) return nullptr;
        const Format& format = kFormats[fileType_];
        auto frame = std::make_unique<ParticleFrame>();
        // Has to be set before the read, which skips records by it. Formats without records keep
        // the interval of 1 and are thinned in build.
        if (format.hasRecords) frame->interval = keepInterval(evalInt("lod", 0, time));
        if (format.scaleFixedAtLoad) frame->scale = scaleAt(time);
        format.read(path, *frame);
        return frame;
    }

    void build(const LoadedFrame& loaded, fpreal time) override
    {
        Build build{static_cast<const ParticleFrame&>(loaded), time};
        const bool hasRecords = kFormats[fileType_].hasRecords;
        pointCount_ = build.frame.announcedCount;
        // LOD has to come before the unplaced particles are left out: thinByLod takes a point
        // number for a row number and appends to a list that must be empty, while leaveOutUnplaced
        // goes through rowOf and replaces the list.
        if (!hasRecords) thinByLod(build);
        leaveOutUnplaced(build);

        addPoints(build);
        for (std::size_t i = 0; i < build.frame.pointColumns.size(); ++i) {
            // Index i means the same attribute in both arrays only for formats with records. Any
            // other format has its columns copied, whatever the menus say. A mode that is neither
            // kKeep nor kAdd makes no attribute.
            const int mode = hasRecords ? attributeMode_[i] : kKeep;
            if (mode == kKeep) copyColumn(build, build.frame.pointColumns[i], GA_ATTRIB_POINT);
            if (mode == kAdd)
                evaluateColumn(build, build.frame.pointColumns[i], valueParameter(kMenuAttributes[i]).c_str());
        }
        for (const Column& column : build.frame.detailColumns) copyColumn(build, column, GA_ATTRIB_DETAIL);
    }

    /// Calls `use(i, value)` for i below `count` with what `evaluate` gives for the row `rowOf(i)`. Only a parameter
    /// with an expression is evaluated again for each.
    void forEachValue(const Build& build, const char* parameter, GA_Size count, auto rowOf, auto evaluate, auto use)
    {
        // The destructor clears currentFrame_ on every way out, an exception from the evaluation
        // included, so that no later ownVariable call reads a frame that is gone.
        struct Published {
            const ParticleFrame*& frame;
            ~Published() { frame = nullptr; }
        } published{currentFrame_};

        // Without an expression the value is found once, for i = 0, and used for all; a null
        // parameter asks for the same. With a count of 0 nothing is evaluated.
        const bool varies = parameter && hasExpression(parameter);
        decltype(evaluate()) value{};
        for (GA_Offset i = 0; i < count; ++i) {
            if (varies || i == 0) {
                // These must be set before evaluate runs, since it may call back into ownVariable.
                // The row counts what was read, while currentPoint_ is the number in the file: row
                // 3 read at interval 4 is particle 12.
                currentFrame_ = &build.frame;
                currentRow_ = rowOf(i);
                currentPoint_ = static_cast<std::int64_t>(currentRow_) * build.frame.interval;
                value = evaluate();
            }
            use(i, value);
        }
    }

    void forEachPoint(const Build& build, const char* parameter, auto evaluate, auto use)
    {
        forEachValue(
            build, parameter, build.points(), [&](GA_Offset point) { return build.rowOf(point); }, evaluate, use);
    }

    void thinByLod(Build& build)
    {
        forEachValue(
            build, "lod", build.points(), std::identity(), [&] { return keepInterval(evalInt("lod", 0, build.time)); },
            [&](GA_Offset row, std::int64_t interval) {
                if (row % interval == 0) build.keptRows.push_back(static_cast<std::uint32_t>(row));
            });
        // Set after the call, because points() has to count all the rows for it and not the still
        // empty list.
        build.isThinned = true;
    }

    /// A particle whose position is not a finite number has no place, and is left out with a warning that counts them.
    void leaveOutUnplaced(Build& build)
    {
        const Column* positions = build.frame.positions;
        if (!positions) return;
        std::vector<std::uint32_t> placed;
        placed.reserve(build.points());
        for (GA_Offset point = 0; point < build.points(); ++point) {
            const std::size_t row = build.rowOf(point);
            if (std::isfinite(positions->floatAt(row, 0)) && std::isfinite(positions->floatAt(row, 1)) &&
                std::isfinite(positions->floatAt(row, 2)))
                placed.push_back(static_cast<std::uint32_t>(row));
        }
        // points() still gives the count from before this check, here and in the warning, which is
        // why keptRows is replaced after both.
        const GA_Size unplaced = build.points() - std::ssize(placed);
        if (unplaced == 0) return;
        addWarning(kOwnMessage,
                   (std::to_string(unplaced) + " of the " + std::to_string(build.points()) + " particles of " +
                    build.frame.file + " have a position that is not a finite number and are left out")
                       .c_str());
        build.keptRows = std::move(placed);
        build.isThinned = true;
    }

    void addPoints(const Build& build)
    {
        gdp->addElementBlock(build.points());
        if (evalInt("display", 0, build.time) == kParticleSystem) {
            GEO_PrimParticle system = GEO_PrimParticle::build(gdp.get());
            for (GA_Offset point = 0; point < build.points(); ++point) system.appendParticle(point);
        }

        const Column* positions = build.frame.positions;
        if (!positions) return;
        const std::optional<float> fixed = build.frame.scale;
        forEachPoint(
            build, fixed ? nullptr : "scale", [&] { return fixed ? *fixed : scaleAt(build.time); },
            [&](GA_Offset point, float scale) {
                const auto at = [&](int k) { return scale * positions->floatAt(build.rowOf(point), k); };
                gdp->setPos3(point, {at(0), at(1), at(2)});
            });
    }

    GA_RWAttributeRef addAttribute(const Column& column, GA_AttributeOwner owner)
    {
        return column.storage == GA_STORE_INT32 ? gdp->addIntTuple(owner, column.name.c_str(), column.size)
                                                : gdp->addFloatTuple(owner, column.name.c_str(), column.size);
    }

    /// A channel whose name the host does not take is passed over. A detail column has its one row whichever
    /// particles are kept, none among them.
    void copyColumn(const Build& build, const Column& column, GA_AttributeOwner owner)
    {
        const GA_RWAttributeRef target = addAttribute(column, owner);
        if (!target.isValid()) return;
        if (owner == GA_ATTRIB_DETAIL) return target.setBlock(0, 1, &column.words[0]);
        if (build.points() == 0) return;
        if (!build.isThinned) return target.setBlock(0, build.points(), &column.words[0]);
        // The rows kept need not be next to each other, so they are copied singly: row 4 of a
        // 3-component column starts at word 12.
        for (GA_Offset point = 0; point < build.points(); ++point)
            target.setBlock(point, 1, &column.words[build.rowOf(point) * column.size]);
    }

    /// A value that the attribute cannot hold leaves the file's value at its point.
    void evaluateColumn(const Build& build, const Column& column, const char* parameter)
    {
        const GA_RWAttributeRef target = addAttribute(column, GA_ATTRIB_POINT);
        const bool isInteger = column.storage == GA_STORE_INT32;
        AddedValues added(parameter, isInteger);
        forEachPoint(
            build, parameter,
            [&] {
                std::array<double, 3> value{};
                for (int k = 0; k < column.size; ++k) value[k] = evalFloat(parameter, k, build.time);
                return value;
            },
            [&](GA_Offset point, const std::array<double, 3>& value) {
                // Has to come before the casts below, since casting a double beyond the range of
                // int is undefined.
                if (!added.fit(std::span(value).first(column.size)))
                    return target.setBlock(point, 1, &column.words[build.rowOf(point) * column.size]);
                for (int k = 0; k < column.size; ++k)
                    isInteger ? target.setInt(point, static_cast<int>(value[k]), k)
                              : target.setFloat(point, static_cast<float>(value[k]), k);
            });
        added.reportTo(*this, build.points());
    }

    /// The variables run through the components of the columns.
    float ownVariable(int index) const override
    {
        // Columns of a format without records do not follow kMenuAttributes, so the index of a
        // variable would not lead to its attribute.
        if (!currentFrame_ || !kFormats[fileType_].hasRecords) return 0;
        for (const Column& column : currentFrame_->pointColumns) {
            // Index 4 is FY: it passes the 3 components of the velocity and leaves 1 in the force
            // column. A proxy file has the velocity column alone, so an index from 3 on gives 0.
            if (index < column.size) return column.floatAt(currentRow_, index);
            index -= column.size;
        }
        return 0;
    }

    UT_ErrorSeverity cookMyGuide1(const OP_Context& context) override
    {
        return reportingTo(*this, [&] {
            // Cleared first, so that the old box goes away when the toggle is off or the geometry
            // has no bounds.
            myGuide1->clearAndDestroy();
            UT_BoundingBox box;
            if (evalInt("bbox", 0, context.getTime()) != 0 && gdp->getBBox(box)) myGuide1->meshCube(box);
        });
    }

    int fileType_ = kBin;
    std::array<int, std::size(kMenuAttributes)> attributeMode_{};
    /// The particle that the local variables describe.
    const ParticleFrame* currentFrame_ = nullptr;
    std::size_t currentRow_ = 0;
};

} // namespace
} // namespace cache_import

void newSopOperator(OP_OperatorTable* table)
{
    using namespace cache_import;
    table->addOperator(new OP_VQ_Import_Operator("vq_particle_import", "VQ Particle Import",
                                                 construct<SOP_VQ_PARTICLE_IMPORT>, parameters(), variableNames()));
}
