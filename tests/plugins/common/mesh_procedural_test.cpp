/*
 * Checks that an exception thrown while a mesh procedural prepares its parameters ends in log
 * lines and an empty rendering, and does not escape into the host.
 */
#include "plugins/common/procedural/mesh_procedural.h"

#include "host/library/renderer.h"
#include "plugins/common/procedural/mesher_arguments.h"
#include "tests/support/hosted/built_files.h"

#include <gmock/gmock.h>

namespace procedural {
namespace {

using namespace testing;

const ArgumentTable kTable{kBoxArguments, kFrameArguments};

struct FailingProcedural : MeshProcedural {
    FailingProcedural() : MeshProcedural(kTable, {}) {}

    const char* className() const override { return "Failing"; }
    TAVO::v5_0::TAVO_MesherParams buildMesherParams(const Arguments&, const RenderView&) const override
    {
        // The text must turn up in the log after the name that className() returns.
        throw std::runtime_error("out of luck");
    }
};

TEST(MeshProcedural, FailedInitialisationIsLoggedAndRendersNothing)
{
    const standin::Plugin plugin(support::pluginPath("VRAY_TAVO_nimboMesher"));
    FailingProcedural procedural;
    internal::CaptureStdout();
    internal::CaptureStderr();
    // The plugin only serves to build the renderer; what renders is the procedural passed in.
    EXPECT_EQ(standin::Renderer(plugin).render(procedural).objects.size(), 0U);
    EXPECT_THAT(internal::GetCapturedStderr(), HasSubstr("Failing::initialize() failed: out of luck"));
    EXPECT_THAT(internal::GetCapturedStdout(), HasSubstr("TAVO Mesher initialization error."));
}

} // namespace
} // namespace procedural
