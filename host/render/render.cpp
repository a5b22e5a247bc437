/*
 * Takes a plug-in's procedural through one render. A `ProceduralRun` pairs the procedural with the
 * renderer that answers it, and `render` drives that pair through its steps, then moves the
 * recorded objects out before the run ends.
 */
#include "host/render/render.h"

#include "host/errors.h"
#include "host/render/renderer.h"

namespace standin {

std::span<const VRAY_ProceduralArg> proceduralArguments(const Plugin& plugin)
{
    const VRAY_ProceduralArg* const table =
        plugin.entry<decltype(getProceduralArgs)>("getProceduralArgs")(plugin.name().c_str());
    // A row with a null name ends the table. A null table gives an empty span.
    std::size_t rows = 0;
    while (table && table[rows].name) ++rows;
    return {table, rows};
}

const NamedTexts& defaultRenderSettings()
{
    static const NamedTexts settings = {
        {"camera:clip", "0.001 10000"}, {"camera:focal", "50"},        {"camera:zoom", "1.2"},
        {"image:pixelaspect", "1"},     {"object:velocityscale", "1"},
    };
    return settings;
}

RenderResult render(const Plugin& plugin, const RenderRequest& request)
{
    ProceduralRun run(plugin, request);
    RenderResult result;
    result.initialized = run.procedural().initialize(request.box ? &*request.box : nullptr);
    if (result.initialized) {
        run.procedural().getBoundingBox(result.box);
        run.procedural().render();
    }
    result.objects = std::move(run.objects());
    // Counted after the procedural has finished, so what is still pending now was neither added
    // nor freed.
    result.leakedGeometries = run.pendingGeometries();
    return result;
}

// The renderer is built first, so a request that does not fit throws before the plug-in allocates
// a procedural.
ProceduralRun::ProceduralRun(const Plugin& plugin, const RenderRequest& request)
    : renderer_(std::make_unique<Renderer>(proceduralArguments(plugin), request)),
      procedural_(plugin.entry<decltype(allocProcedural)>("allocProcedural")(plugin.name().c_str()))
{
    if (!procedural_) throw FileError(plugin.name() + " made no procedural");
    renderer_->adopt(*procedural_);
}

// Defined here because deleting the renderer needs its full type. Members die in reverse order, so
// the procedural goes while its renderer still exists.
ProceduralRun::~ProceduralRun() = default;

std::vector<RenderedObject>& ProceduralRun::objects()
{
    return renderer_->objects();
}

std::size_t ProceduralRun::pendingGeometries() const
{
    return renderer_->pendingGeometries();
}

} // namespace standin
