#pragma once

// Reading archives of either back end. Objects and properties are cheap handles that keep the file open. Everything
// here may throw `ArchiveError`. One archive and its handles serve one thread at a time.

#include "core/alembic/archive_types.h"
#include "core/foundation/array.h"

#include <functional>
#include <memory>
#include <optional>

namespace corvane::alembic {

class Store;
struct ObjectNode;
struct PropertyNode;

/// Gives the storage for the `bytes` bytes of a sample.
using SampleAllocator = std::function<void*(uint64_t bytes)>;

/// A compound, scalar or array property. A sample index beyond the last selects the last; reading a property that has
/// no samples, or as another kind or type than its own, throws.
class Property {
public:
    const std::string& name() const;
    const Metadata& metadata() const;
    PropertyKind kind() const;
    bool isCompound() const { return kind() == PropertyKind::Compound; }
    DataType dataType() const;
    uint32_t sampleCount() const;
    /// An index into `Archive::timeSamplings`.
    uint32_t timeSampling() const;

    /// What a compound holds, in the archive's order; nothing for the other kinds.
    std::vector<Property> properties() const;
    std::optional<Property> find(std::string_view name) const;
    /// As `find`, but throws when there is none.
    Property get(std::string_view name) const;

    /// Throws unless the property is of this kind and type.
    void expect(PropertyKind kind, DataType type) const;

    template <class T>
    T scalar(uint32_t sample = 0) const
    {
        expect(PropertyKind::Scalar, kDataTypeOf<T>);
        return values<T>(sample)[0];
    }

    /// An array read as plain numbers may have any extent.
    template <class T>
    Array<T> array(uint32_t sample = 0) const
    {
        constexpr DataType type = kDataTypeOf<T>;
        expect(PropertyKind::Array, type.extent == 1 ? DataType{type.base, dataType().extent} : type);
        return values<T>(sample);
    }

    /// The bytes of a scalar or array sample as `T`s, whatever their type. Every string ends in a zero character.
    template <class T>
    Array<T> values(uint32_t sample = 0) const
    {
        Array<T> result;
        read(sample, [&](uint64_t bytes) {
            require(bytes % sizeof(T) == 0, "a sample ends within an element");
            result = Array<T>(checkedCount(bytes / sizeof(T)));
            return result.data();
        });
        return result;
    }

private:
    friend class Object;
    Property(std::shared_ptr<Store> store, PropertyNode& node) : store_(std::move(store)), node_(&node) {}
    void read(uint32_t sample, const SampleAllocator& allocate) const;

    std::shared_ptr<Store> store_;
    PropertyNode* node_;
};

/// An instance keeps its own name and shows the metadata, properties and children of its source.
class Object {
public:
    const std::string& name() const;
    const Metadata& metadata() const;
    /// The metadata that the parent lists for it, which for an instance names no schema.
    const Metadata& headerMetadata() const;
    /// The compound that holds the object's properties.
    Property properties() const;

    /// In the archive's order. A hierarchy that contains itself throws, so a recursive walk always ends.
    std::vector<Object> children() const;
    std::optional<Object> findChild(std::string_view name) const;

private:
    friend class Archive;
    Object(std::shared_ptr<Store> store, ObjectNode& node, uint32_t depth);
    /// The node that stands for this one, after following instances.
    ObjectNode& shown() const;
    ObjectNode& resolve(ObjectNode& node, uint32_t depth) const;

    std::shared_ptr<Store> store_;
    ObjectNode* node_;
    uint32_t depth_;
};

class Archive {
public:
    /// Tells the back end by the file's first bytes.
    explicit Archive(const std::string& path);

    /// The object "ABC", whose metadata is the archive's.
    Object top() const;
    const std::vector<TimeSampling>& timeSamplings() const;

private:
    std::shared_ptr<Store> store_;
};

} // namespace corvane::alembic
