#pragma once

#include "host/include/ga_index_map.h"

#include <map>
#include <string>

/// A set of points or of primitives.
class GA_Group {
public:
    GA_Group(GA_IndexMap& elements, bool internal)
        : elements_(elements), members_(elements.addColumn(1)), internal_(internal)
    {}

    void add(GA_Offset element)
    {
        members_.as<std::uint64_t>()[elements_.checked(element) / 64] |= std::uint64_t{1} << element % 64;
    }

    void clearEntries() { members_.clear(elements_.size()); }

private:
    friend class GA_GroupTable;
    friend class standin::GeometryView;

    const GA_IndexMap& elements_;
    GA_Column& members_;
    bool internal_;
};

/// The groups of one kind of element, by name.
class HOST_API GA_GroupTable {
public:
    explicit GA_GroupTable(GA_IndexMap& elements) : elements_(elements) {}

    /// The group of this name, made if there is none; the table owns it. The user never sees an internal group.
    GA_Group* newGroup(const char* name, bool internal);

private:
    friend class GEO_Detail;
    friend class standin::GeometryView;

    void copy(const GA_GroupTable& source);

    GA_IndexMap& elements_;
    std::map<std::string, GA_Group> groups_;
};
