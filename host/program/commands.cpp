/*
 * Carries out the five commands of the program on a loaded plug-in. Each entry point checks its
 * words, loads the plug-in, drives it through a Renderer, a Scene or a dialog, and prints what
 * came of it. Wrong usage is thrown, while the returned bool tells whether the run succeeded. The
 * results of render and cook both pass through deliver, and node messages go through report to the
 * error stream, apart from the normal output.
 */
#include "host/program/commands.h"

#include "host/library/command_line.h"
#include "host/library/dialog_state.h"
#include "host/library/errors.h"
#include "host/library/ply.h"
#include "host/library/renderer.h"
#include "host/library/scene.h"
#include "host/library/text.h"
#include "host/program/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>

namespace standin {
namespace {

void deliver(std::span<const PlacedGeometry> parts, const Options& options)
{
    // The file comes first, so a failed write throws before any totals are printed.
    if (const auto out = options.valueOf("--out")) writePly(*out, parts);
    GA_Size points = 0, primitives = 0;
    for (const PlacedGeometry& part : parts) {
        points += part.geometry->getNumPoints();
        primitives += part.geometry->getNumPrimitives();
    }
    std::cout << "objects " << parts.size() << " points " << points << " primitives " << primitives << '\n';
}

void printDensity(const Rendering& rendering, const std::string& point)
{
    const std::vector<double> xyz = parseNumbers("--sample", point, 3, ',');
    const UT_Vector3 position{static_cast<float>(xyz[0]), static_cast<float>(xyz[1]), static_cast<float>(xyz[2])};
    // Objects without a volume print nothing, and several volumes give one line each for the same
    // point. The point is echoed as it was typed, not as the rounded floats.
    for (const RenderObject& object : rendering.objects)
        if (object.volume) std::cout << "density " << point << ' ' << sampleDensity(*object.volume, position) << '\n';
}

struct FrameSteps {
    int first, last, step;
};

/// FIRST:LAST or FIRST:LAST:STEP, whole numbers of the host's frames with a positive step.
FrameSteps frameStepsOf(const std::string& text)
{
    std::vector<double> numbers = parseNumbers("--frames", text, 0, ':');
    // "1:10" becomes 1, 10, 1, whereas a lone "5" stays one number and is refused below.
    if (numbers.size() == 2) numbers.push_back(1);
    // NaN fails the comparison with itself and infinity fails the bound, so what passes can be
    // converted to int.
    const auto isFrame = [](double n) { return n == std::trunc(n) && std::abs(n) <= INT32_MAX; };
    if (numbers.size() != 3 || !std::ranges::all_of(numbers, isFrame))
        throw UsageError("--frames takes FIRST:LAST or FIRST:LAST:STEP in whole numbers, not \"" + text + "\"");
    // Equal ends are allowed and give a single frame.
    if (!(numbers[0] <= numbers[1])) throw UsageError("--frames ends before it starts");
    if (!(numbers[2] >= 1)) throw UsageError("--frames needs a step of at least 1");
    return {toInteger(numbers[0]), toInteger(numbers[1]), toInteger(numbers[2])};
}

/// Prints the node's warnings and errors, and answers whether it has no error.
bool report(const OP_Node& node)
{
    // Messages below the abort severity are printed as warnings and do not make the answer false.
    for (const NodeMessage& message : NodeState::of(node).messages)
        std::cerr << (message.severity == UT_ERROR_ABORT ? "error: " : "warning: ") << message.text << '\n';
    return node.error() < UT_ERROR_ABORT;
}

template <class Node>
Node& addNode(Scene& scene, const Plugin& plugin, const char* kind)
{
    // The cast of a pointer gives null for the wrong kind of node, which allows a message that
    // names the plug-in.
    auto* node = dynamic_cast<Node*>(&scene.addNode(plugin));
    if (!node) throw Failure(plugin.path() + " holds no " + kind);
    return *node;
}

void describeParameters(const std::vector<PRM_Template>& parameters)
{
    // By `PRM_Type`.
    constexpr const char* kTypeNames[] = {"folders", "file",   "string", "menu",   "toggle", "integer", "real",
                                          "real",    "vector", "vector", "colour", "range",  "button",  "multi"};
    for (const PRM_Template& parameter : parameters) {
        if (parameter.type == PRM_SWITCHER) continue;
        std::cout << parameter.name << ' ' << kTypeNames[parameter.type] << " \"";
        for (const std::string& value : parameter.defaults)
            std::cout << (&value == parameter.defaults.data() ? "" : " ") << value;
        std::cout << '"';
        // A menu of a and b prints as 0: a, 1: b, the numbers being those that a menu parameter
        // takes as its value.
        for (std::size_t i = 0; i < parameter.menu.size(); ++i)
            std::cout << (i == 0 ? " " : ", ") << i << ": " << parameter.menu[i];
        std::cout << '\n';
        // The parameters of a multi-parameter's instances follow their parent in the same form; an
        // empty list ends the recursion.
        describeParameters(parameter.instances);
    }
}

void describeProcedural(const Plugin& plugin)
{
    const Renderer renderer(plugin);
    std::cout << "kind render procedural\nversion " << plugin.hostVersion() << '\n';
    for (const VRAY_ProceduralArg& argument : renderer.argumentTable())
        std::cout << argument.name << ' ' << argument.type << " \"" << argument.defaultText << "\"\n";
}

void describeOperator(const Plugin& plugin)
{
    Scene scene;
    // The operator's type is reached through a node, so one is made in a scene of its own just to
    // be described.
    const OP_Node& node = scene.addNode(plugin);
    const OP_Operator& type = *NodeState::of(node).type;
    std::cout << "kind " << (node.getOpTypeID() == SOP_OPTYPE_ID ? "surface operator" : "output driver") << "\nversion "
              << plugin.hostVersion() << "\noperator " << type.name << " \"" << type.label << "\"\n";
    describeParameters(type.templates);
}

/// The shortest digits that read back as `value`, or as the single-precision number that it is.
std::string numberText(double value)
{
    char digits[32];
    // A float 0.1 held in a double is 0.10000000149011612. It survives the trip through float
    // unchanged, so it is printed as a float, which gives 0.1.
    const auto single = static_cast<float>(value);
    const auto end = static_cast<double>(single) == value ? std::to_chars(digits, digits + sizeof digits, single).ptr
                                                          : std::to_chars(digits, digits + sizeof digits, value).ptr;
    // No terminator is written to the buffer, so the end pointer must bound the string.
    return {digits, end};
}

void printNode(OP_Node& node)
{
    const OP_Operator& type = *NodeState::of(node).type;
    std::cout << "node " << node.getName() << ' ' << type.name << '\n';
    for (const PRM_Template& parameter : type.templates) {
        const char* name = parameter.name.c_str();
        std::cout << "    " << name << '=';
        if (NodeState::of(node).parameter(name).isText()) {
            UT_String text;
            // The raw text is printed, with variables such as $F left unexpanded.
            node.evalStringRaw(text, name);
            std::cout << text;
        } else {
            // The number of defaults is the number of components, and each is evaluated at time 0.
            for (std::size_t i = 0; i < parameter.defaults.size(); ++i)
                std::cout << (i == 0 ? "" : " ") << numberText(node.evalFloat(name, static_cast<int>(i), 0));
        }
        std::cout << '\n';
    }
}

void describeCommands(const Plugin& plugin)
{
    CommandLine commands;
    commands.load(plugin);
    std::cout << "kind command\nversion " << plugin.hostVersion() << '\n';
    for (const std::string& name : commands.names()) std::cout << "command " << name << '\n';
}

} // namespace

bool describe(const std::string& path, std::span<const std::string> words)
{
    if (!words.empty()) throw UsageError("describe takes nothing after the plug-in");
    const Plugin plugin(path);
    // The exported entry point decides the kind. A plug-in with neither of these two is taken to
    // hold an operator.
    if (plugin.find<decltype(allocProcedural)>("allocProcedural"))
        describeProcedural(plugin);
    else if (plugin.find<decltype(CMDextendLibrary)>("CMDextendLibrary"))
        describeCommands(plugin);
    else
        describeOperator(plugin);
    return true;
}

bool render(const std::string& path, std::span<const std::string> words)
{
    // Words are checked before the plug-in is loaded, so wrong usage is reported without running
    // any of its code.
    const Options options(words, {"--set", "--frame", "--out", "--sample"});
    const Plugin plugin(path);
    Renderer renderer(plugin, options.frame());
    for (const auto& [name, value] : options.assignments()) renderer.setArgument(name, value);
    // Arguments and settings must both be in place before the render below.
    for (const auto& [name, value] : options.assignmentsOf("--set")) renderer.setSetting(name, value);

    const Rendering rendering = renderer.render();
    for (const std::string& point : options.valuesOf("--sample")) printDensity(rendering, point);
    std::vector<PlacedGeometry> parts;
    parts.reserve(rendering.objects.size());
    // The parts only point at geometry that rendering owns, so rendering must live until deliver
    // returns.
    for (const RenderObject& object : rendering.objects) parts.push_back({object.geometry.get(), object.transform});
    deliver(parts, options);
    return true;
}

bool cook(const std::string& path, std::span<const std::string> words)
{
    const Options options(words, {"--frame", "--out"});
    const Plugin plugin(path);
    Scene scene;
    SOP_Node& node = addNode<SOP_Node>(scene, plugin, "surface operator");
    Scene::set(node, options.assignments());

    const PlacedGeometry cooked{&Scene::cook(node, options.frame())};
    // Geometry is delivered even after an error, which then shows in the returned value.
    const bool sound = report(node);
    deliver({&cooked, 1}, options);
    return sound;
}

bool exportGeometry(const std::string& path, std::span<const std::string> words)
{
    const Options options(words, {"--in", "--frames"});
    const auto input = options.valueOf("--in");
    if (!input) throw UsageError("export needs --in FILE.ply");
    const FrameSteps frames = frameStepsOf(options.valueOf("--frames").value_or("1:1"));
    // The render sets "f" from --frames, which would take the place of a value given here without a word.
    if (std::ranges::any_of(options.assignments(), [](const auto& assignment) { return assignment.first == "f"; }))
        throw UsageError("export takes its frames from --frames FIRST:LAST[:STEP], not from f");

    const Plugin plugin(path);
    // The cook function below refers to this detail, so it is declared before the scene and
    // outlives it.
    GU_Detail geometry;
    readPly(*input, geometry);
    Scene scene;
    // The frame is ignored: every cook hands out a copy of the same input.
    SOP_Node& source = scene.addGeometry(scene.addObject("geo1"), "file1", [&](GU_Detail& cooked, int) {
        cooked.copy(geometry);
        return true;
    });
    ROP_Node& driver = addNode<ROP_Node>(scene, plugin, "output driver");
    // A driver with inputs is wired to the source. Another finds it by path, which must match the
    // names geo1 and file1 given above.
    if (NodeState::of(driver).type->maxInputs > 0)
        Scene::connect(driver, &source);
    else
        Scene::set(driver, "soppath1", "/obj/geo1/file1");
    // Coming after the default path, a soppath1 among the user's words replaces it.
    Scene::set(driver, options.assignments());

    const bool finished = Scene::render(driver, frames.first, frames.last, frames.step);
    // The call to report stands first so that messages are printed even when the render finished.
    // A render that stopped without an error gets a message here.
    if (report(driver) && !finished) throw Failure("the driver stopped the render without a message");
    return finished;
}

bool runCommand(const std::string& path, std::span<const std::string> words)
{
    if (words.size() != 1) throw UsageError("command takes one scene file after the plug-in");
    // Made absolute first, because a bare file name has no parent. For /a/dso/p.so the folder is
    // /a/dso and HH becomes /a.
    const std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
    // The last argument of 0 keeps a value that the environment already has.
    setenv("HH", folder.parent_path().c_str(), 0);

    const Plugin plugin(path);
    CommandLine commands;
    commands.load(plugin);
    Scene scene;
    scene.addRenderNodeTypes(folder);
    if (const std::string errors = commands.run(commands.names().front()); !errors.empty()) {
        std::cerr << errors;
        return false;
    }
    const std::vector<AP_Interface*> opened = DialogState::open();
    if (opened.empty()) throw Failure(path + " opened no dialog");
    // Of several open dialogs, the one listed last is used.
    AP_Interface& dialog = *opened.back();
    DialogState::enterFile(dialog, words[0]);
    // The file must be entered before the press, which starts the work on it.
    DialogState::press(dialog);

    for (OP_Node* node : Scene::children(*OPgetDirector()->findNode("/obj"))) printNode(*node);
    std::cout << "status " << DialogState::status(dialog) << '\n';
    // A dialog that is still open after the press counts as failure, and its status has been
    // printed by then.
    return std::ranges::count(DialogState::open(), &dialog) == 0;
}

} // namespace standin
