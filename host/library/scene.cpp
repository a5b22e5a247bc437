/*
 * Builds a small node tree and works it as a session would. The constructor makes the networks
 * "obj" and "out" below a root and shows that root to the director; nodes are then added, each
 * owned by its parent. Values and connections go through NodeState and tell the node of the
 * change, after which cook, cookGuide and render run it at given frames.
 */
#include "host/library/scene.h"

#include "host/library/errors.h"
#include "host/library/render_nodes.h"

#include <filesystem>

namespace standin {
namespace {

// Has no parameters; the root, the two networks and the source nodes share it.
const OP_Operator kPlainType("node", "Node", nullptr, {});

// The camera defaults agree with the settings a Renderer starts with: focal length 50, clipping
// from 0.001 to 10000, and 50 / 41.4214 = 1.2071 for "camera:zoom".
const OP_Operator kObjectType("geo", "Object", nullptr,
                              {{PRM_XYZ, "t", "Translate", {"0", "0", "0"}},
                               {PRM_XYZ, "r", "Rotate", {"0", "0", "0"}},
                               {PRM_XYZ, "s", "Scale", {"1", "1", "1"}},
                               {PRM_STRING, "lookatpath", "Look At", {""}},
                               {PRM_FLT, "focal", "Focal Length", {"50"}},
                               {PRM_FLT, "aperture", "Aperture", {"41.4214"}},
                               {PRM_FLT, "near", "Near Clipping", {"0.001"}},
                               {PRM_FLT, "far", "Far Clipping", {"10000"}}});

// A surface node whose cook is a function given by the caller, so that other nodes can have input
// geometry without a plug-in.
class SourceNode : public SOP_Node {
public:
    SourceNode(OP_Node* parent, const char* name, Scene::GeometrySource source)
        : SOP_Node(parent, name, &kPlainType), source_(std::move(source))
    {}

private:
    UT_ErrorSeverity cookMySop(const OP_Context& context) override
    {
        // The detail still holds the last cook's geometry, while a source is promised an empty
        // one.
        gdp->clearAndDestroy();
        if (!source_(*gdp, context.getFrame())) addError(0, "no geometry");
        return error();
    }

    Scene::GeometrySource source_;
};

/// Hands a new node to its parent.
template <class Node>
Node& adopted(Node* node)
{
    // The parent's list takes ownership, so the node must have been made with a parent and the
    // reference lasts as long as the parent keeps it.
    NodeState::of(*node->getParent()).children.emplace_back(node);
    return *node;
}

OP_Context contextAt(double frame)
{
    OP_Context context;
    context.setFrame(frame);
    return context;
}

} // namespace

Scene::Scene() : root_(nullptr, "", &kPlainType)
{
    // Only "obj" gets a table of types. The table is still empty here; addRenderNodeTypes fills it
    // later through the same address.
    adopted(new OP_Network(&root_, "obj", &kPlainType)).types_ = &objectTypes_;
    adopted(new OP_Network(&root_, "out", &kPlainType));
    OP_Director& director = const_cast<OP_Director&>(*OPgetDirector());
    // The former root is remembered for the destructor to put back. Scenes therefore nest: the one
    // made last has to go first.
    shownRoot_ = std::exchange(director.root_, &root_);
}

Scene::~Scene()
{
    const_cast<OP_Director&>(*OPgetDirector()).root_ = shownRoot_;
}

std::vector<std::string> Scene::addRenderNodeTypes(const std::string& folder)
{
    // Two types can share a plug-in and differ only in their default for "openvdb_meshing".
    struct Kind {
        const char* type;
        const char* plugin;
        bool vdb;
    };
    constexpr Kind kKinds[] = {{"vq_nimbomesher", "VRAY_TAVO_nimboMesher", false},
                               {"vq_openvdb_nimbomesher", "VRAY_TAVO_nimboMesher", true},
                               {"vq_stravomesh", "VRAY_TAVO_stravoMesh", false},
                               {"vq_openvdb_stravomesh", "VRAY_TAVO_stravoMesh", true}};
    std::vector<std::string> installed;
    for (const Kind& kind : kKinds) {
        // Installed, the procedurals lie in "mantra" below the folder of the other plug-ins.
        std::string path;
        for (const char* below : {"/", "/mantra/"}) {
            // With an error code the test does not throw, so a folder that is absent or unreadable
            // just counts as not having the file.
            std::error_code ignored;
            if (std::filesystem::is_regular_file(folder + below + kind.plugin + ".so", ignored)) {
                path = folder + below + kind.plugin + ".so";
                break;
            }
        }
        if (path.empty()) continue;
        // The second type of a pair, or a repeated call, reuses the plug-in already loaded from
        // that path. The list never moves its elements, so the references that the types hold stay
        // good as it grows.
        const auto loaded = std::ranges::find(procedurals_, path, &Plugin::path);
        const Plugin& procedural = loaded != procedurals_.end() ? *loaded : procedurals_.emplace_back(path);
        objectTypes_.addOperator(
            new RenderNodeType(kind.type, procedural, {{"openvdb_meshing", kind.vdb ? "1" : "0"}}));
        installed.emplace_back(kind.type);
    }
    return installed;
}

std::vector<OP_Node*> Scene::children(const OP_Node& network)
{
    std::vector<OP_Node*> children;
    for (const auto& child : NodeState::of(network).children) children.push_back(child.get());
    return children;
}

OP_Node& Scene::addNode(const Plugin& plugin)
{
    auto* registerDriver = plugin.find<decltype(newDriverOperator)>("newDriverOperator");
    auto* registerOperator = registerDriver ? registerDriver : plugin.find<decltype(newSopOperator)>("newSopOperator");
    // The registering function reports nothing back, so a table that has not grown is the sign of
    // failure. When several operators were added, the last is the one used.
    const std::size_t known = table_.operators_.size();
    if (registerOperator) registerOperator(&table_);
    if (table_.operators_.size() == known) throw Failure(plugin.path() + " holds no operator");

    const OP_Operator& type = *table_.operators_.back();
    // The table keeps the operators of earlier calls, so the number rises with each: the first
    // node of a type "mesh" is "mesh1", and adding the same plug-in again gives "mesh2". A surface
    // operator's object bears the same name as the node.
    const std::string name = type.name + std::to_string(known + 1);
    return adopted(type.factory(registerDriver ? root_.findNode("out") : &addObject(name), name.c_str(), &type));
}

OBJ_Node& Scene::addObject(const std::string& name)
{
    return adopted(new OBJ_Node(root_.findNode("obj"), name.c_str(), &kObjectType));
}

SOP_Node& Scene::addGeometry(OBJ_Node& object, const std::string& name, GeometrySource source)
{
    return adopted(new SourceNode(&object, name.c_str(), std::move(source)));
}

void Scene::set(OP_Node& node, const std::string& name, const std::string& value)
{
    NodeState& state = NodeState::of(node);
    Parameter& parameter = state.parameter(name);
    state.assign(name, parameter, value);
    if (parameter.description->callback) parameter.description->callback(node, 0);
    node.disableParms();
}

void Scene::set(OP_Node& node, Assignments assignments)
{
    // A count "n", a plain "size" and a "preset" with a callback, given as size, preset, n, are
    // set as n, preset, size. The sort is stable, so among equals the caller's order holds and the
    // later of two values for one parameter wins.
    std::ranges::stable_sort(assignments, {}, [&](const auto& assignment) {
        const PRM_Template& description = NodeState::of(node).descriptionOf(assignment.first);
        return description.type == PRM_MULTIPARM ? 0 : description.callback ? 1 : 2;
    });
    for (const auto& [name, value] : assignments) set(node, name, value);
}

void Scene::connect(OP_Node& node, OP_Node* input)
{
    if (NodeState::of(node).type->maxInputs == 0) throw UsageError(std::string(node.getName()) + " takes no input");
    // The input is stored first, so the node sees the new connection when it is told of the
    // change.
    NodeState::of(node).input = input;
    node.inputConnectChanged(0);
}

const GU_Detail& Scene::cook(SOP_Node& node, double frame)
{
    node.getCookedGeo(contextAt(frame));
    return *node.gdp;
}

const GU_Detail& Scene::cookGuide(SOP_Node& node, double frame)
{
    // This calls the guide's cook directly and does not cook the node beforehand.
    node.cookMyGuide1(contextAt(frame));
    return *node.myGuide1;
}

bool Scene::render(ROP_Node& driver, int firstFrame, int lastFrame, int step)
{
    if (step < 1) throw UsageError("a render steps by at least one frame");
    driver.setFloat("f", 0, firstFrame);
    driver.setFloat("f", 1, lastFrame);
    driver.setFloat("f", 2, step);
    // The difference of two ints may not fit an int, as from -2000000000 to 2000000000, hence 64
    // bits here and in the loop. Frames 1 to 10 in steps of 4 give 9 / 4 + 1 = 3 frames: 1, 5 and
    // 9.
    const std::int64_t span = std::int64_t{lastFrame} - firstFrame;
    const int frames = static_cast<int>(std::min<std::int64_t>(span / step + 1, INT32_MAX));
    if (driver.startRender(frames, contextAt(firstFrame).getTime(), contextAt(lastFrame).getTime()) == 0) return false;
    bool going = true;
    for (std::int64_t i = 0; i < frames && going; ++i)
        going =
            driver.renderFrame(contextAt(static_cast<double>(firstFrame + i * step)).getTime(), UTgetInterrupt()) != 0;
    // endRender stands on the left so that it is called even after a frame has stopped the loop. A
    // start that was refused has already returned without it.
    return driver.endRender() != 0 && going;
}

} // namespace standin
