/*
 * Turns an expression's text into postfix steps once, and evaluates them for a node and a time as
 * often as needed. Parser descends from sums through products to factors and appends an operator
 * after its operands, so precedence and brackets survive only as order. Variables are resolved to
 * indices while parsing, but their values are fetched at evaluation, which walks the steps from
 * the back.
 */
#include "host/library/expression.h"

#include "host/library/errors.h"
#include "host/library/text.h"

#include <charconv>

namespace standin {

class Expression::Parser {
public:
    Parser(std::string_view text, std::span<const CH_LocalVariable> variables)
        : text_(text), rest_(text), variables_(variables)
    {}

    std::vector<Step> parse()
    {
        sum();
        if (!rest_.empty()) fail("it goes on after its end");
        return steps_;
    }

private:
    [[noreturn]] void fail(const std::string& reason) const
    {
        throw UsageError("cannot read the expression \"" + std::string(text_) + "\": " + reason);
    }

    /// Takes the next character when it is one of `characters`; otherwise 0.
    char take(std::string_view characters)
    {
        while (rest_.starts_with(' ')) rest_.remove_prefix(1);
        // Leading spaces are gone by now even when nothing matches. number relies on this, since
        // from_chars skips none, and so does the check for the end in parse.
        if (rest_.empty() || characters.find(rest_[0]) == characters.npos) return 0;
        return std::exchange(rest_, rest_.substr(1))[0];
    }

    // Operators of one rank bind to the left: "8-3-2" becomes 8 3 - 2 -, which gives 3. The
    // symbol's character is itself the value of the Operation.
    void chain(std::string_view operators, void (Parser::*operand)())
    {
        (this->*operand)();
        while (const char symbol = take(operators)) {
            (this->*operand)();
            steps_.push_back({static_cast<Operation>(symbol)});
        }
    }

    void sum() { chain("+-", &Parser::product); }
    void product() { chain("*/", &Parser::factor); }

    void factor()
    {
        if (take("(")) {
            sum();
            if (!take(")")) fail("a bracket is not closed");
        } else if (take("$")) {
            variable(takeName(rest_));
        } else if (!number()) {
            // from_chars takes the sign of "-3" itself, so this serves cases such as "-$F" or
            // "-(1+2)", which become the operand times -1.
            if (!take("-")) fail("a value is missing");
            factor();
            steps_.insert(steps_.end(), {{Operation::Number, -1}, {Operation::Multiply}});
        }
    }

    bool number()
    {
        double value = 0;
        const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
        if (error == std::errc::result_out_of_range)
            fail("the number " + std::string(rest_.substr(0, end - rest_.data())) + " is beyond double precision");
        if (error != std::errc()) return false;
        rest_.remove_prefix(end - rest_.data());
        steps_.push_back({Operation::Number, value});
        return true;
    }

    void variable(std::string_view name)
    {
        // The node's own variables come first, so one named F hides the frame.
        const auto found = std::ranges::find(variables_, name, &CH_LocalVariable::name);
        if (found != variables_.end())
            steps_.push_back({Operation::Variable, static_cast<double>(found->index)});
        else if (name == "F")
            steps_.push_back({Operation::Frame});
        else
            fail("there is no variable " + std::string(name));
    }

    std::string_view text_;
    std::string_view rest_;
    std::span<const CH_LocalVariable> variables_;
    std::vector<Step> steps_;
};

Expression::Expression(std::string_view text, std::span<const CH_LocalVariable> variables)
    : steps_(Parser(text, variables).parse())
{}

double Expression::evaluate(OP_Node& node, fpreal time) const
{
    const Step* end = steps_.data() + steps_.size();
    return evaluateBack(end, node, time);
}

/// Evaluates the term that ends before `step`, and moves `step` to its start.
double Expression::evaluateBack(const Step*& step, OP_Node& node, fpreal time) const
{
    const auto [operation, operand] = *--step;
    if (operation == Operation::Number) return operand;
    if (operation == Operation::Frame) return OP_Context(time).getFrame();
    if (operation == Operation::Variable) return node.getVariableValue(static_cast<int>(operand), 0);

    // The right operand lies nearest the end, so it has to be read first; that call leaves step at
    // its start, which is where the left one ends. Division by zero is not caught and follows the
    // floating-point rules.
    const double right = evaluateBack(step, node, time);
    const double left = evaluateBack(step, node, time);
    if (operation == Operation::Add) return left + right;
    if (operation == Operation::Subtract) return left - right;
    return operation == Operation::Multiply ? left * right : left / right;
}

} // namespace standin
