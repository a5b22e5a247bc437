/*
 * Stands in for the renderer that a procedural expects to talk to. The constructors fill a map of
 * arguments from the plug-in's table, or from a node's parameters, and setArgument and setSetting
 * change values before a run. Each run then goes through run(), which initialises the procedural,
 * takes its box and lets it render. Objects pass through the single slot open_ on their way to
 * visit_, and an object that carries a child has that child run instead.
 */
#include "host/library/renderer.h"

#include "host/library/errors.h"
#include "host/library/render_nodes.h"
#include "host/library/text.h"

#include <charconv>

namespace standin {

Renderer::Renderer(const Plugin& plugin, double frame)
    : plugin_(plugin), frame_(frame), settings_{{"camera:clip", {0.001, 10000}},
                                                {"camera:focal", {50}},
                                                {"camera:zoom", {1.2071}},
                                                {"image:pixelaspect", {1}},
                                                {"object:transform", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
                                                {"object:velocityscale", {1}}}
{
    const auto getArguments = plugin.find<decltype(getProceduralArgs)>("getProceduralArgs");
    if (!getArguments || !plugin.find<decltype(allocProcedural)>("allocProcedural"))
        throw Failure(plugin.path() + " holds no render procedural");

    // A row without a name ends the table. The span grows with each row, so it leaves that end
    // mark out.
    const VRAY_ProceduralArg* first = getArguments("");
    for (const VRAY_ProceduralArg* row = first; row->name; ++row) {
        table_ = {first, row + 1};
        // The kind must be known before setArgument, which branches on it. A number argument has
        // no reals yet, so its default may hold any count of numbers, and that count binds later
        // calls: after a default of "0 0 1", a value must have three.
        arguments_[row->name].isText = std::string_view(row->type) == "string";
        setArgument(row->name, row->defaultText);
    }
    // In the shortest digits that read back as the same number, since a file's frame depends on every one of them.
    char digits[32];
    if (arguments_.contains("frame"))
        setArgument("frame", std::string(digits, std::to_chars(digits, digits + sizeof digits, frame).ptr));
}

namespace {

const Plugin& proceduralOf(const OP_Node& node)
{
    const RenderNodeType* type = RenderNodeType::of(node);
    if (!type) throw Failure(std::string(node.getName()) + " is rendered by no procedural");
    return type->procedural;
}

} // namespace

Renderer::Renderer(OP_Node& renderNode, double frame) : Renderer(proceduralOf(renderNode), frame)
{
    // The delegated constructor has already set kinds and tuple sizes from the defaults, so this
    // loop knows how to ask the node for each argument.
    OP_Context context;
    context.setFrame(frame);
    for (auto& [name, argument] : arguments_) {
        if (argument.isText) {
            UT_String raw;
            renderNode.evalStringRaw(raw, name.c_str());
            setArgument(name, static_cast<const char*>(raw));
            continue;
        }
        std::vector<fpreal> numbers(argument.reals.size());
        for (std::size_t i = 0; i < numbers.size(); ++i)
            numbers[i] = renderNode.evalFloat(name.c_str(), static_cast<int>(i), context.getTime());
        setNumbers(argument, std::move(numbers));
    }
}

void Renderer::setArgument(const std::string& name, const std::string& text)
{
    const auto found = arguments_.find(name);
    if (found == arguments_.end()) throw UsageError("the procedural has no argument " + name);
    Argument& argument = found->second;
    if (argument.isText) {
        // The pointer leads into the argument's own string, so it must be renewed whenever the
        // text changes. Map entries stay where they are when others are added, which keeps it
        // valid in between.
        argument.text = expandVariables(text, frame_);
        argument.textPointer = argument.text.c_str();
    } else {
        setNumbers(argument, parseNumbers(name, text, argument.reals.size()));
    }
}

void Renderer::setNumbers(Argument& argument, std::vector<fpreal> numbers)
{
    argument.reals = std::move(numbers);
    argument.integers.resize(argument.reals.size());
    std::ranges::transform(argument.reals, argument.integers.begin(), toInteger);
}

void Renderer::setSetting(const std::string& name, const std::string& text)
{
    // The shader is kept as unparsed text. Other settings keep the number count of their initial
    // value: "camera:clip" accepts "0.1 500" but throws on "0.1".
    if (name == "object:surface")
        shader_ = text;
    else if (const auto found = settings_.find(name); found != settings_.end())
        found->second = parseNumbers(name, text, found->second.size());
    else
        throw UsageError("there is no render setting " + name);
}

Rendering Renderer::render()
{
    return render(*allocate());
}

Rendering Renderer::render(VRAY_Procedural& procedural)
{
    Rendering result;
    // The visitor refers to the local result, so it serves this run alone; render and stream each
    // install their own before running.
    visit_ = [&](RenderObject& object) { result.objects.push_back(std::move(object)); };
    result.box = run(procedural);
    return result;
}

UT_BoundingBox Renderer::stream(std::function<void(RenderObject&)> visit)
{
    visit_ = std::move(visit);
    return run(*allocate());
}

std::unique_ptr<VRAY_Procedural> Renderer::allocate() const
{
    // The constructor has checked that this function exists, so the pointer is called without a
    // test.
    return std::unique_ptr<VRAY_Procedural>(plugin_.find<decltype(allocProcedural)>("allocProcedural")(""));
}

UT_BoundingBox Renderer::run(VRAY_Procedural& procedural)
{
    UT_BoundingBox box;
    // The procedural's own calls, such as addVolume, reach the renderer through this pointer, so
    // it is set before the first of them can come.
    procedural.renderer_ = this;
    if (procedural.initialize(nullptr) != 0) {
        procedural.getBoundingBox(box);
        if (between_) between_();
        // A child runs inside its parent's render(), so the box is put aside and restored: objects
        // the parent closes after the child get the parent's box again.
        const UT_BoundingBox parentBox = std::exchange(runningBox_, box);
        procedural.render();
        runningBox_ = parentBox;
    }
    open_.reset();
    return box;
}

RenderObject& Renderer::openObject()
{
    if (!open_) throw Failure("the procedural describes an object that it has not opened");
    return *open_;
}

void Renderer::closeObject()
{
    // The slots open_ and child_ are both emptied before the child runs, since the child fills
    // them with objects and children of its own. The local pointer deletes the child when its run
    // is over.
    RenderObject object = std::move(openObject());
    open_.reset();
    object.box = runningBox_;
    if (const auto child = std::move(child_))
        run(*child);
    else
        visit_(object);
}

const Renderer::Argument* Renderer::findArgument(const char* name, bool isText) const
{
    // An argument of the other kind counts as missing, so a caller never reads the empty half of
    // an Argument.
    const auto found = arguments_.find(name);
    return found != arguments_.end() && found->second.isText == isText ? &found->second : nullptr;
}

} // namespace standin
