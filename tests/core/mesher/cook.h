#pragma once

#include "core/mesher/tavo_mesher.h"
#include "tests/support/log_recorder.h"
#include "tests/support/mesh_measures.h"
#include "tests/support/particle_files.h"
#include "tests/support/temp_dir.h"

namespace support {

/// Cooks from option strings, by default with the polygoniser and in the axes of the files.
class Cook : public testing::Test {
protected:
    /// The switches of a sequence that holds `particles`.
    std::string sequence(const Particles& particles, float radius)
    {
        const std::string name = "fluid" + std::to_string(sequences_++) + ".00001.bin";
        return " -tavo_fileSeq " + dir.write(name, packBin(particles)) + " -tavo_radius " + std::to_string(radius) +
               " ";
    }

    TAVO::v5_0::TAVO_MesherParams paramsOf(const std::string& options)
    {
        TAVO::v5_0::TAVO_MesherParams params(
            ("-tavo_openVDBMeshing 0 -tavo_axis 0 -tavo_threads 3 " + options).c_str());
        params.mesherSystem_.logCallback_ = LogRecorder::sink;
        return params;
    }

    corvane::TAVO_Mesh cook(const std::string& options)
    {
        const auto params = paramsOf(options);
        TAVO::v5_0::TAVOMesher mesher(params);
        mesher.cook();
        return mesher.mesh_;
    }

    TempDir dir;
    LogRecorder log;

private:
    int sequences_ = 0;
};

} // namespace support
