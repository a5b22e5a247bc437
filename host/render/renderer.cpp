/*
 * Holds the state behind one procedural: its arguments and settings, parsed once at construction,
 * the scene object, and the geometries and objects it makes. A geometry starts in the pending
 * list, leaves it through `claimGeometry`, and reaches the finished objects when `closeObject`
 * moves the open one there.
 */
#include "host/render/renderer.h"

#include "host/errors.h"
#include "host/text/expansion.h"
#include "host/text/numbers.h"

#include <algorithm>

namespace standin {
namespace {

// The default text fixes how many numbers are wanted: a default of "0 0 0" demands three. Integers
// are kept beside the reals, so "1.9" can be read as 1.9 or as 1.
Renderer::Numbers numbersFor(const VRAY_ProceduralArg& row, std::string_view text)
{
    Renderer::Numbers numbers{parseNumbers(row.name, text, wordsOf(row.defaultText).size()), {}};
    for (const double real : numbers.reals) numbers.integers.push_back(truncated(real));
    return numbers;
}

} // namespace

Renderer::Renderer(std::span<const VRAY_ProceduralArg> table, const RenderRequest& request)
    : sceneObject_{request.objectTransform, request.surfaceShader,
                   request.incomingGeometry ? request.incomingGeometry : std::make_shared<GU_Detail>()}
{
    readArguments(table, request);
    readSettings(request);
}

void Renderer::readArguments(std::span<const VRAY_ProceduralArg> table, const RenderRequest& request)
{
    const int frame = nearestFrame(request.frame);
    NamedTexts texts = request.arguments;
    // `emplace` leaves an existing entry alone, so a requested `frame` wins over this one, and
    // this one wins over the table's default, which is only tried in the loop below.
    if (request.deliverDefaults) texts.emplace("frame", std::to_string(frame));

    for (const VRAY_ProceduralArg& row : table) {
        if (request.deliverDefaults) texts.emplace(row.name, row.defaultText);
        const auto text = texts.find(row.name);
        if (text == texts.end()) continue;
        if (row.type == std::string_view("string"))
            arguments_.emplace(row.name, expandVariables(text->second, frame));
        else
            arguments_.emplace(row.name, numbersFor(row, text->second));
    }
    // Only requested names are checked. The `frame` added above may lack a row in the table
    // without causing an error.
    for (const auto& [name, text] : request.arguments)
        if (!arguments_.contains(name)) throw UsageError("the plug-in has no argument " + name);
}

void Renderer::readSettings(const RenderRequest& request)
{
    for (const auto& [name, text] : request.settings)
        if (!defaultRenderSettings().contains(name)) throw UsageError("there is no render setting " + name);

    for (const auto& [name, defaultText] : defaultRenderSettings()) {
        // Skipped before parsing, so the text given for an absent setting is not checked.
        if (request.absentSettings.contains(name)) continue;
        const std::string& text = request.settings.contains(name) ? request.settings.at(name) : defaultText;
        // The default's word count rules here too: "camera:clip" needs two numbers because its
        // default is "0.001 10000".
        settings_.emplace(name, parseNumbers(name, text, wordsOf(defaultText).size()));
    }
}

std::span<const double> Renderer::setting(const char* name) const
{
    const auto found = settings_.find(name);
    return found == settings_.end() ? std::span<const double>() : found->second;
}

GU_Detail* Renderer::allocateGeometry()
{
    // The list holds pointers, so the address handed out stays good when the list grows.
    return pendingGeometries_.emplace_back(std::make_unique<GU_Detail>()).get();
}

std::unique_ptr<GU_Detail> Renderer::claimGeometry(GU_Detail* geometry)
{
    // Found by address. Null, or a geometry claimed before, is not in the list and throws.
    const auto found = std::ranges::find(pendingGeometries_, geometry, &std::unique_ptr<GU_Detail>::get);
    if (found == pendingGeometries_.end()) throw std::logic_error("the procedural does not own this geometry");
    std::unique_ptr<GU_Detail> claimed = std::move(*found);
    pendingGeometries_.erase(found);
    return claimed;
}

RenderedObject& Renderer::currentObject()
{
    if (!openObject_) throw std::logic_error("no object is open");
    return *openObject_;
}

void Renderer::closeObject()
{
    // `currentObject` throws when nothing is open. The reset after the move makes a second close
    // throw as well.
    if (RenderedObject& object = currentObject(); object.geometry) objects_.push_back(std::move(object));
    openObject_.reset();
}

} // namespace standin
