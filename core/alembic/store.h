#pragma once

// What the two back ends have in common. Private to the layer.

#include "core/alembic/archive.h"

#include <bit>
#include <unordered_set>

namespace corvane::alembic {

static_assert(std::endian::native == std::endian::little, "samples are read straight into their arrays");

/// Where a group lies: Ogawa goes by the offset, HDF5 by the path.
struct Location {
    uint64_t offset = 0;
    std::string path;
};

struct PropertyNode {
    std::string name;
    Metadata metadata;
    PropertyKind kind = PropertyKind::Compound;
    DataType type;
    uint32_t sampleCount = 0;
    /// Stored are sample 0 and, unless `firstChanged` is 0, those from `firstChanged` to `lastChanged`.
    uint32_t firstChanged = 0;
    uint32_t lastChanged = 0;
    uint32_t timeSampling = 0;
    Location location;
    /// Listed on first use.
    std::optional<std::vector<PropertyNode>> properties;
};

struct ObjectNode {
    std::string name;
    Metadata metadata;
    Location location;
    /// These three are filled on first use.
    std::optional<std::vector<ObjectNode>> children;
    std::optional<PropertyNode> compound;
    ObjectNode* instanceSource = nullptr;
};

/// An open file and as much of its tree as has been asked for.
class Store {
public:
    virtual ~Store() = default;

    ObjectNode& top() { return top_; }
    const std::vector<TimeSampling>& timeSamplings() const { return timeSamplings_; }

    std::vector<ObjectNode>& childrenOf(ObjectNode& object);
    PropertyNode& compoundOf(ObjectNode& object);
    std::vector<PropertyNode>& propertiesOf(PropertyNode& compound);

    /// `sample` is the index of a stored sample.
    virtual void read(const PropertyNode& property, uint32_t sample, const SampleAllocator& allocate) = 0;

protected:
    /// Every group has one parent, so one that is met a second time is a loop or would multiply the tree: it throws.
    void claimGroup(uint64_t address);

    ObjectNode top_;
    std::vector<TimeSampling> timeSamplings_;

private:
    virtual std::vector<ObjectNode> listChildren(const Location& object) = 0;
    virtual Location locateCompound(const Location& object) = 0;
    virtual std::vector<PropertyNode> listProperties(const Location& compound) = 0;

    std::unordered_set<uint64_t> claimed_;
};

/// From the two lowest bits of a property's flags.
PropertyKind kindOfFlags(uint32_t flags);

std::shared_ptr<Store> openOgawa(const std::string& path);
std::shared_ptr<Store> openHdf5(const std::string& path);

} // namespace corvane::alembic
