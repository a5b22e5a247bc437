#pragma once

#include "host/interface/geometry.h"

#include <optional>

namespace standin {

/// What the stand-in's program and the tests see of a geometry beyond what plug-ins do.
struct Inspector {
    /// In the order of their creation.
    static std::list<GA_Attribute>& attributes(const GU_Detail& geometry, GA_AttributeOwner owner)
    {
        return geometry.data_->attributes[owner];
    }

    /// By primitive.
    static const std::map<GA_Offset, GEO_Quadric>& quadrics(const GU_Detail& geometry)
    {
        return geometry.data_->quadrics;
    }

    static void setDetailString(GU_Detail& geometry, const std::string& name, const std::string& value)
    {
        geometry.data_->detailStrings[name] = value;
    }

    /// The number of members; none when there is no such group.
    static std::optional<GA_Size> pointGroupSize(const GU_Detail& geometry, std::string_view name)
    {
        return sizeAmong(geometry.data_->pointGroups, name);
    }

    static std::optional<GA_Size> primitiveGroupSize(const GU_Detail& geometry, std::string_view name)
    {
        return sizeAmong(geometry.data_->primitiveGroups, name);
    }

private:
    static std::optional<GA_Size> sizeAmong(const std::list<GA_Group>& groups, std::string_view name)
    {
        const auto group = std::ranges::find(groups, name, &GA_Group::name_);
        if (group == groups.end()) return std::nullopt;
        GA_Size members = 0;
        for (std::size_t i = 0; i < group->bits_.size(); ++i) members += std::popcount(group->bits_[i]);
        return members;
    }
};

} // namespace standin
