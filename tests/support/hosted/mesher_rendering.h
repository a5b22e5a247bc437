#pragma once

#include "host/library/renderer.h"
#include "tests/support/hosted/built_files.h"
#include "tests/support/hosted/host_geometry.h"
#include "tests/support/hosted/render_settings.h"
#include "tests/support/particle_files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace support {

/// Renders one of the mesher procedurals on caches that the test writes, and keeps what it printed.
class MesherRendering : public testing::Test {
protected:
    explicit MesherRendering(const std::string& pluginName) : plugin(pluginPath(pluginName)) {}

    standin::Rendering render(const std::string& settings)
    {
        standin::Renderer renderer(plugin);
        configure(renderer, settings);
        testing::internal::CaptureStdout();
        standin::Rendering rendering = renderer.render();
        console = testing::internal::GetCapturedStdout();
        return rendering;
    }

    /// The arguments of cache slot `number`: a new BIN file of `particles`, all of `radius`.
    std::string slot(int number, const Particles& particles, double radius)
    {
        const std::string n = std::to_string(number);
        const std::string file = dir.write("fluid" + std::to_string(files++) + ".00001.bin", packBin(particles));
        return " file_path_" + n + "=" + file + " radius_" + n + "=" + std::to_string(radius) + " ";
    }

    /// One particle of radius 0.5 at (1, 2, 3), moving at (4, 5, 6).
    std::string drop() { return slot(1, {{.position = {1, 2, 3}, .velocity = {4, 5, 6}}}, 0.5); }

    standin::Plugin plugin;
    TempDir dir;
    std::string console;
    int files = 0;
};

} // namespace support
