/*
 * Resolves parameter names against the templates of a node's type and stores the results per node.
 * The first request for a name builds its entry from the template's defaults, and later requests
 * return that same entry. Assignment then parses a value into the entry's text or number
 * components. Unknown names, instance numbers out of range and values with the wrong number of
 * components end in a `UsageError`.
 */
#include "host/library/node_state.h"

#include "host/library/errors.h"
#include "host/library/text.h"

namespace standin {
namespace {

struct Match {
    const PRM_Template* description = nullptr;
    const PRM_Template* multi = nullptr;
    int instance = 0;
};

Match match(const OP_Operator& type, std::string_view name)
{
    for (const PRM_Template& description : type.templates) {
        if (description.name == name) return {&description};
        for (const PRM_Template& inner : description.instances) {
            // The last character of an inner name holds the place of the instance number. With an
            // inner name "file#", "file12" gives the stem "file", the digits "12" and instance 12.
            const std::string_view stem = std::string_view(inner.name).substr(0, inner.name.size() - 1);
            if (!name.starts_with(stem)) continue;
            const std::string_view digits = name.substr(stem.size());
            // Digits that are no number count as 0 here and then fail the comparison with "0", so
            // the search goes on.
            const int instance = toInteger(toNumber(digits).value_or(0));
            // Another spelling of the number would make a parameter that no node reads.
            if (digits == std::to_string(instance)) return {&inner, &description, instance};
        }
    }
    throw UsageError(type.name + " has no parameter " + std::string(name));
}

} // namespace

const PRM_Template& NodeState::descriptionOf(std::string_view name) const
{
    return *match(*type, name).description;
}

Parameter& NodeState::parameter(std::string_view name)
{
    if (const auto found = parameters.find(name); found != parameters.end()) return found->second;

    const auto [description, multi, instance] = match(*type, name);
    // Evaluating the count asks this same method for the multi-parameter, which creates it if need
    // be. Instances start at 1, so "file0" matches a description but is refused here.
    if (multi && !(instance >= 1 && instance <= node.evalInt(multi->name.c_str(), 0, 0)))
        throw UsageError("there is no parameter " + std::string(name) + ": " + multi->name + " is too small");
    Parameter fresh{description};
    if (fresh.isText())
        fresh.text = description->defaults[0];
    else
        for (const std::string& text : description->defaults) fresh.components.emplace_back(text, type->variables);
    // A map's elements stay where they are when others are inserted, so the returned reference
    // outlives later requests.
    return parameters.emplace(name, std::move(fresh)).first->second;
}

void NodeState::assign(std::string_view name, Parameter& parameter, const std::string& value) const
{
    if (parameter.isText()) {
        parameter.text = value;
        return;
    }
    const std::size_t count = parameter.components.size();
    // A single component takes the whole value, blanks included, so that an expression like "1 +
    // 2" stays in one piece.
    const std::vector<std::string> texts = count == 1 ? std::vector{value} : split(value);
    if (texts.size() != count)
        throw UsageError(std::string(name) + " takes " + std::to_string(count) + " values, not \"" + value + "\"");
    try {
        for (std::size_t i = 0; i < count; ++i) parameter.components[i] = Expression(texts[i], type->variables);
    } catch (const UsageError& problem) {
        throw UsageError(std::string(name) + ": " + problem.what());
    }
}

} // namespace standin
