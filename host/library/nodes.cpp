/*
 * Carries out the calls that a plug-in makes on nodes, networks and the director, with a
 * `NodeState` behind each node. Evaluation looks a parameter up by name, creating it on first use,
 * and computes its expression at the given time. Networks create children through the factory of a
 * registered type and own them from then on. Cooking clears the node's messages, runs the
 * plug-in's code and turns exceptions into error messages.
 */
#include "host/interface/nodes.h"

#include "core/foundation/geometry/matrix4.h"
#include "host/library/node_state.h"
#include "host/library/text.h"

#include <filesystem>
#include <numbers>

using namespace standin;

const OP_Director* OPgetDirector()
{
    // Not const: each scene shows itself through it.
    static OP_Director director;
    return &director;
}

UT_Interrupt* UTgetInterrupt()
{
    static UT_Interrupt interrupt;
    return &interrupt;
}

OP_Node* OP_Director::findNode(const char* path) const
{
    // Only absolute paths are looked up, and only once there is a root; others give null.
    return root_ && *path == '/' ? root_->findNode(path) : nullptr;
}

// Time 0 is frame 1: at 24 frames per second, time 1 is frame 25. `setFrame` is the inverse, with
// (25 - 1) / 24 = 1.
OP_Context::OP_Context(fpreal time) : time_(time), frame_(time * OPgetDirector()->getFramesPerSecond() + 1) {}

void OP_Context::setFrame(fpreal frame)
{
    frame_ = frame;
    time_ = (frame - 1) / OPgetDirector()->getFramesPerSecond();
}

int OP_Context::getFrame() const
{
    // Rounds, because a frame computed from a time may come out as 24.9999 where 25 is meant.
    return toInteger(std::round(frame_));
}

OP_Operator::OP_Operator(const char* name, const char* label, OP_Constructor factory,
                         std::vector<PRM_Template> templates, int maxInputs, std::vector<CH_LocalVariable> variables,
                         unsigned flags)
    : name(name), label(label), factory(factory), templates(std::move(templates)), maxInputs(maxInputs),
      variables(std::move(variables)), flags(flags)
{}

OP_Operator::~OP_Operator() = default;

// The state keeps a reference to this node, and the parent is only pointed to: ownership runs from
// parent to child, through `children`.
OP_Node::OP_Node(OP_Node* parent, const char* name, const OP_Operator* type)
    : state_(new NodeState{*this, parent, name, type})
{}

OP_Node::~OP_Node() = default;

const char* OP_Node::getName() const
{
    return state_->name.c_str();
}

void OP_Node::getFullPath(UT_String& path) const
{
    std::string names;
    // Builds the path from the end, putting each name and then its slash in front. The topmost
    // node adds no name, so "b" within "a" becomes "/a/b".
    for (const OP_Node* node = this; node->getParent(); node = node->getParent())
        names.insert(0, node->getName()).insert(0, 1, '/');
    path.harden(names.c_str());
}

OP_Node* OP_Node::getParent() const
{
    return state_->parent;
}

OP_Node* OP_Node::findNode(const char* path) const
{
    if (*path == '\0') return nullptr;
    // The state's reference yields a non-const pointer to this node, which `this` would not in a
    // const method.
    OP_Node* node = &state_->node;
    while (*path == '/' && node->getParent()) node = node->getParent();
    for (const std::string& step : split(path, '/')) {
        const auto& children = node->state_->children;
        const auto child = std::ranges::find(children, step, &OP_Node::getName);
        // "." stays, ".." goes up and other steps name a child, so "../b" leads to a sibling.
        // Going above the root or naming an unknown child gives null, which must end the loop
        // before the next step uses it.
        if (step != ".") node = step == ".." ? node->getParent() : child != children.end() ? child->get() : nullptr;
        if (!node) break;
    }
    return node;
}

OP_Node* OP_Node::getInput(int index) const
{
    return index == 0 ? state_->input : nullptr;
}

fpreal OP_Node::evalFloat(const char* name, int component, fpreal time)
{
    // `at` throws for a component that the parameter lacks. A text parameter has no components, so
    // reading it as a number throws too.
    return state_->parameter(name).components.at(component).evaluate(*this, time);
}

int OP_Node::evalInt(const char* name, int component, fpreal time)
{
    return toInteger(evalFloat(name, component, time));
}

void OP_Node::evalFloats(const char* name, UT_Vector3& value, fpreal time)
{
    const std::vector<Expression>& components = state_->parameter(name).components;
    const auto at = [&](int i) { return static_cast<float>(components.at(i).evaluate(*this, time)); };
    value = {at(0), at(1), at(2)};
}

void OP_Node::evalString(UT_String& value, const char* name, fpreal time)
{
    // Variables are expanded for the whole frame nearest to `time`; `evalStringRaw` returns the
    // text as stored.
    value.harden(expandVariables(state_->parameter(name).text, OP_Context(time).getFrame()).c_str());
}

void OP_Node::evalStringRaw(UT_String& value, const char* name)
{
    value.harden(state_->parameter(name).text.c_str());
}

bool OP_Node::hasExpression(const char* name)
{
    // A text parameter has no components, for which `all_of` holds, so it counts as having no
    // expression.
    return !std::ranges::all_of(state_->parameter(name).components, &Expression::isNumber);
}

void OP_Node::setFloat(const char* name, int component, fpreal value)
{
    // Replaces whatever expression the component had by a constant.
    state_->parameter(name).components.at(component) = Expression(value);
}

void OP_Node::setString(const char* name, const char* value)
{
    state_->parameter(name).text = value;
}

// The time is ignored: the value holds at all times, as with `setFloat`. The same goes for the two
// setters that follow.
void OP_Node::setChRefInt(const char* name, int component, fpreal, int value)
{
    setFloat(name, component, value);
}

void OP_Node::setChRefFloat(const char* name, int component, fpreal, fpreal value)
{
    setFloat(name, component, value);
}

void OP_Node::setChRefString(const char* name, int, fpreal, const char* value)
{
    setString(name, value ? value : "");
}

void OP_Node::moveToGoodPosition()
{
    if (!state_->parent) return;
    // Starting from -1 puts an only child in row 0; with siblings in rows 0 and 3 the node goes to
    // row 4. The node itself is left out, or repeated calls would push it ever lower.
    int lowest = -1;
    for (const auto& sibling : state_->parent->state_->children)
        if (sibling.get() != this) lowest = std::max(lowest, sibling->state_->row);
    state_->row = lowest + 1;
}

OP_Node* OP_Network::createNode(const char* type, const char* name)
{
    if (!types_) return nullptr;
    const auto& types = types_->operators_;
    const auto found = std::ranges::find(types, std::string_view(type),
                                         [](const auto& known) -> std::string_view { return known->name; });
    if (found == types.end()) return nullptr;

    std::string chosen = name ? name : "";
    // Without a name, the type's name is numbered until one is free: "box1", then "box2". A given
    // name is not altered, so the check after the loop refuses it if it is empty or taken.
    for (int number = 1; !name && (chosen.empty() || findNode(chosen.c_str())); ++number)
        chosen = std::string(type) + std::to_string(number);
    if (chosen.empty() || findNode(chosen.c_str())) return nullptr;
    OP_Node* node = (*found)->factory(this, chosen.c_str(), found->get());
    // The network takes ownership here. Until then the new node is not among the children, so its
    // constructor cannot find it by path.
    NodeState::of(*this).children.emplace_back(node);
    return node;
}

bool OP_Node::enableParm(const char* name, bool enable)
{
    // Returns whether the state changed: enabling an enabled parameter gives false.
    return std::exchange(state_->parameter(name).enabled, enable) != enable;
}

UT_ErrorSeverity OP_Node::error() const
{
    UT_ErrorSeverity gravest = UT_ERROR_NONE;
    // Relies on the severities being ordered by gravity. Without messages the result is
    // `UT_ERROR_NONE`.
    for (const NodeMessage& message : state_->messages) gravest = std::max(gravest, message.severity);
    return gravest;
}

void OP_Node::addError(int code, const char* text)
{
    state_->messages.push_back({UT_ERROR_ABORT, code, text});
}

void OP_Node::addWarning(int code, const char* text)
{
    state_->messages.push_back({UT_ERROR_WARNING, code, text});
}

void OP_Node::setTimeDep(bool dependsOnTime)
{
    state_->dependsOnTime = dependsOnTime;
}

void OBJ_Node::getLocalTransform(const OP_Context& context, UT_Matrix4& transform)
{
    using corvane::Matrix4D;
    const auto triple = [&](const char* name) {
        const fpreal time = context.getTime();
        return corvane::Vector3D{evalFloat(name, 0, time), evalFloat(name, 1, time), evalFloat(name, 2, time)};
    };
    // Factors are multiplied on from the right, so for row vectors the scale acts first, then the
    // rotations about axes 0, 1 and 2, then the translation. Another order would give another
    // transform. Angles are in degrees: 90 becomes pi / 2.
    Matrix4D matrix = Matrix4D::scaling(triple("s"));
    for (unsigned axis = 0; axis < 3; ++axis)
        matrix = matrix * Matrix4D::rotation(axis, triple("r")[axis] * std::numbers::pi / 180);
    transform = std::bit_cast<UT_Matrix4>(matrix * Matrix4D::translation(triple("t")));
}

const GU_Detail* SOP_Node::getCookedGeo(const OP_Context& context)
{
    // Messages of an earlier cook must go first, or `error` would still report them after a
    // successful one.
    NodeState::of(*this).messages.clear();
    try {
        // A cook that ends with a mere warning still yields its geometry. The node keeps ownership
        // of it.
        return cookMySop(context) < UT_ERROR_ABORT ? gdp.get() : nullptr;
    } catch (const std::exception& error) {
        // Such as a parameter that the node's type lacks: the host reports it as the node's error.
        addError(0, error.what());
        return nullptr;
    }
}

std::vector<PRM_Template> ROP_Node::getROPbaseTemplate()
{
    // The three defaults give "f" three components: start, end and increment.
    return {{PRM_BEGINEND_J, "f", "Start/End/Inc", {"1", "1", "1"}}};
}

bool UT_PathSearch::houdiniFindFile(UT_String& path, const char* name)
{
    constexpr std::string_view kScheme = "file:";
    const std::string_view wanted = name;
    // Drops a leading "file:" and expands variables as for frame 1, so "file:/a/b" is looked for
    // as "/a/b". `path` is written only when the file exists.
    const std::string file = expandVariables(wanted.substr(wanted.starts_with(kScheme) ? kScheme.size() : 0), 1);
    std::error_code ignored;
    // With an error code, a path that cannot be examined counts as not found instead of throwing.
    if (!std::filesystem::is_regular_file(file, ignored)) return false;
    path.harden(file.c_str());
    return true;
}
