#pragma once

#include "host/interface/nodes.h"

namespace standin {

/// Numbers, + - * / and brackets, "$F" and a node's local variables: "2*$VX".
class Expression {
public:
    /// Throws a `UsageError` for anything else.
    Expression(std::string_view text, std::span<const CH_LocalVariable> variables);
    explicit Expression(double value) : steps_{{Operation::Number, value}} {}

    bool isNumber() const { return steps_.size() == 1 && steps_[0].operation == Operation::Number; }
    double evaluate(OP_Node& node, fpreal time) const;

private:
    enum class Operation : char { Number, Frame, Variable, Add = '+', Subtract = '-', Multiply = '*', Divide = '/' };

    struct Step {
        Operation operation;
        double operand = 0;
    };

    class Parser;

    double evaluateBack(const Step*& step, OP_Node& node, fpreal time) const;

    /// In postfix order.
    std::vector<Step> steps_;
};

} // namespace standin
