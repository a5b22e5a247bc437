#pragma once

#include "core/fields/grid_nodes.h"
#include "core/foundation/containers/sparse_block_hash.h"

#include <optional>

namespace corvane {

struct SparseNodeRecord {
    uint32_t nodeIndex;
    float value;
};

/// Floats at those nodes of a grid that were set; all others read as the default value. Nodes and indices are not
/// checked. Threads may read, and overwrite different records, as long as none adds one.
class SparseImplicitStore {
public:
    /// Drops every record. The grid and the default value stay.
    void clear();
    /// Drops every record and takes `grid`.
    void setup(const GridGeometry3& grid);
    const GridGeometry3& geometry() const { return geometry_; }
    void recenter(const Vector3D& centre) { geometry_.box.recenter(centre); }

    float defaultValue() const { return defaultValue_; }
    void setDefaultValue(float value) { defaultValue_ = value; }

    // Records, in the order in which they were added. They never move, and their `nodeIndex` must not be changed.

    uint32_t recordCount() const { return records_.size(); }
    const SparseNodeRecord& record(uint32_t position) const { return records_[position]; }
    SparseNodeRecord& record(uint32_t position) { return records_[position]; }
    /// The bytes of the records' pages.
    uint64_t memoryInUse() const { return uint64_t{records_.pageCount()} * kPageSize * sizeof(SparseNodeRecord); }

    /// Calls `visit(record)`, which must not add any.
    template <class Visit>
    void forEachRecord(Visit&& visit)
    {
        for (uint32_t position = 0; position < records_.size(); ++position) visit(records_[position]);
    }

    // Single nodes.

    /// Null for a node without a record, such as one beyond the grid.
    const float* find(const Tuple3U& node) const;
    /// The value in the node's record, or else the default value itself.
    const float& valuePtrAtCoord(const Tuple3U& node) const;
    const float& valuePtrAtIndex(uint32_t index) const { return valuePtrAtCoord(nodeOfIndex(geometry_, index)); }
    /// The same for the node `offset` steps along `axis`, held inside the grid.
    const float& neighbourValue(const Tuple3U& node, unsigned axis, int offset) const;

    void setValue(const Tuple3U& node, float value);
    void setValueAtIndex(uint32_t index, float value) { setValue(nodeOfIndex(geometry_, index), value); }

    // All records. The default value stays.

    void fillValues(float value);
    void absValues();
    void addToValues(float value);
    void scaleValues(float factor);

    // Differences at a node.

    /// Central, or one-sided along an axis where a neighbour has no record. None when the node has none.
    std::optional<Vector3F> gradientAtNode(const Tuple3U& node) const;
    /// 2 / r on a sphere. None unless the node and its 18 neighbours across faces and edges have records.
    std::optional<float> curvatureAtNode(const Tuple3U& node) const;

    // Point queries: trilinear blends over the corners of the cell around `point`.

    /// Outside the box these two fail and write the default value. A corner without a curvature fails and writes
    /// nothing.
    bool valueAt(const Vector3D& point, float& value) const;
    bool curvature(const Vector3D& point, float& curvature) const;
    /// Fails outside the grid's cells, writing nothing, and at a corner without a record, writing zero.
    bool gradient(const Vector3D& point, Vector3F& gradient) const;
    /// The mean over the eight points half a cell away. When one of them fails, nothing is written.
    bool curvatureSmoothed(const Vector3D& point, float& curvature) const;
    bool gradientSmoothed(const Vector3D& point, Vector3F& gradient) const;

private:
    static constexpr uint32_t kPageSize = 256;

    GridGeometry3 geometry_;
    PagedArray<SparseNodeRecord> records_{kPageSize};
    SparseBlockHash coordIndex_;
    float defaultValue_ = 0;
};

} // namespace corvane
