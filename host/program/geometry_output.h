#pragma once

#include "host/ply/ply.h"
#include "host/program/command_line.h"

namespace standin {

/// Writes the file that --out names, if any, then prints the line of totals.
void outputGeometry(const CommandLine& line, std::span<const PlacedGeometry> objects);

} // namespace standin
