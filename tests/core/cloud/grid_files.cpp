/*
 * Builds one grid for each block, a filled float grid or an empty int32 one, and writes all of
 * them to a single file.
 */
#include "tests/core/cloud/grid_files.h"

#include <openvdb/openvdb.h>

std::string writeGridFile(const std::string& path, const std::vector<GridBlock>& blocks)
{
    // Registers the grid types, without which createGrid finds none by name.
    openvdb::initialize();
    openvdb::GridPtrVec grids;
    for (const auto& [name, value, isFloat] : blocks) {
        const auto floats = openvdb::FloatGrid::create();
        floats->fill({{2, 4, 6}, {4, 6, 8}}, value);
        const auto grid = grids.emplace_back(isFloat ? floats : openvdb::GridBase::createGrid("Tree_int32_5_4_3"));
        grid->setName(name);
        grid->setTransform(openvdb::math::Transform::createLinearTransform(0.5));
        grid->transform().postTranslate({10, 0, 0});
    }
    openvdb::io::File(path).write(grids);
    return path;
}
