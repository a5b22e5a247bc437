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

void readSwitches(const char* options, std::span<const Switch> switches)
{
    QV_TokenizerString tokens(options);
    while (!tokens.nextToken().empty())
        for (const Switch& candidate : switches)
            if (tokens.isToken(candidate.name)) candidate.read(tokens);
}

} // namespace corvane
