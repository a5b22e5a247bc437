#pragma once

#include "host/include/gu_detail.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

/// Reads all that a geometry holds. The geometry must outlive the view; the spans are good until it changes.
class HOST_API GeometryView {
public:
    GeometryView(const GEO_Detail& geometry) : data_(geometry.data_.get()) {}

    std::span<const UT_Vector3> positions() const;

    GA_Offset primitiveCount() const { return data_->primitives.size(); }
    GEO_PrimitiveType typeOf(GA_Offset primitive) const;
    /// The points of a primitive's vertices, in order.
    std::span<const GA_Offset> pointsOf(GA_Offset primitive) const;

    /// In the order of their making.
    std::vector<const GA_Attribute*> attributes(GA_Owner owner = GA_Owner::Point) const;
    std::vector<std::string> attributeNames(GA_Owner owner = GA_Owner::Point) const;
    /// Null when there is none.
    const GA_Attribute* findAttribute(std::string_view name, GA_Owner owner = GA_Owner::Point) const;

    /// An attribute's tuples, one after another. Throws `std::out_of_range` unless it exists with that storage.
    std::span<const float> floats(std::string_view name, GA_Owner owner = GA_Owner::Point) const;
    std::span<const std::int32_t> ints(std::string_view name, GA_Owner owner = GA_Owner::Point) const;

    /// The members of a group in rising order; nothing when there is no such group, or only an internal one.
    std::optional<std::vector<GA_Offset>> pointGroup(const std::string& name) const;
    std::optional<std::vector<GA_Offset>> primitiveGroup(const std::string& name) const;

private:
    static std::optional<std::vector<GA_Offset>> members(const GA_GroupTable& table, const std::string& name);

    const GEO_Detail::Data* data_;
};

} // namespace standin
