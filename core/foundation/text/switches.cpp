#include "core/foundation/text/switches.h"

namespace corvane {

void readSwitchValue(QV_Tokenizer& tokens, SwitchCount& count)
{
    int32_t number = 0;
    tokens >> number;
    count.value = std::max(number, 0);
}

void readSwitchValue(QV_Tokenizer& tokens, std::string& path)
{
    path = withoutQuotes(tokens.nextToken().view());
}

Switch::Reader readCount(uint32_t* target)
{
    return readInto<SwitchCount>([target](SwitchCount count) { *target = count.value; });
}

Switch::Reader readRounded(TAVO::v5_0::VectorZQ* target)
{
    return readInto<Vector3F>([target](const Vector3F& value) { *target = value.as<double>(); });
}

Switch::Reader readBox(TAVO::v5_0::BoxZQ* target)
{
    return [target](QV_Tokenizer& tokens) {
        Box3 box{};
        tokens >> box.min >> box.max;
        *target = box;
    };
}

void readSwitches(const char* options, std::span<const Switch> switches)
{
    QV_TokenizerString tokens(options);
    while (!tokens.nextToken().empty())
        for (const Switch& candidate : switches)
            if (tokens.isToken(candidate.name)) candidate.read(tokens);
}

} // namespace corvane
