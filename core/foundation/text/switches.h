#pragma once

#include "core/foundation/text/tokenizer.h"
#include "core/foundation/value_types.h"

#include <functional>
#include <vector>

namespace corvane {

/// The value of a switch that counts something: a negative number is 0.
struct SwitchCount {
    uint32_t value = 0;
};

/// Reads a number, a flag or a vector.
template <class T>
void readSwitchValue(QV_Tokenizer& tokens, T& value)
{
    tokens >> value;
}

void readSwitchValue(QV_Tokenizer& tokens, SwitchCount& count);
/// Reads a path, without its quotes.
void readSwitchValue(QV_Tokenizer& tokens, std::string& path);

/// Appends, so that the switch may be given once for each element.
template <class T>
void readSwitchValue(QV_Tokenizer& tokens, std::vector<T>& list)
{
    T value{};
    readSwitchValue(tokens, value);
    list.push_back(std::move(value));
}

/// One switch of an option string, and where its value goes.
struct Switch {
    using Reader = std::function<void(QV_Tokenizer&)>;

    template <class T>
    Switch(std::string_view name, T* target)
        : name(name), read([target](QV_Tokenizer& tokens) { readSwitchValue(tokens, *target); })
    {}

    Switch(std::string_view name, Reader read) : name(name), read(std::move(read)) {}

    std::string_view name;
    Reader read;
};

/// A reader that hands a value of type `T` to `take`.
template <class T, class Take>
Switch::Reader readInto(Take take)
{
    return [take](QV_Tokenizer& tokens) {
        T value{};
        readSwitchValue(tokens, value);
        take(value);
    };
}

/// A reader of a `SwitchCount`.
Switch::Reader readCount(uint32_t* target);
/// A reader of a vector whose components are rounded to single precision.
Switch::Reader readRounded(TAVO::v5_0::VectorZQ* target);
/// A reader of a minimum and then a maximum.
Switch::Reader readBox(TAVO::v5_0::BoxZQ* target);

/// Applies the switches in `options`. Other tokens are skipped, and a missing value reads as 0 or empty. After a match
/// the search goes on down the table with the switch's last value, so the order of `switches` can matter.
void readSwitches(const char* options, std::span<const Switch> switches);

/// Gives `field` the element `index` of a switch's list, when the list is that long.
template <class Field, class T>
void takeListed(Field& field, const std::vector<T>& list, std::size_t index)
{
    if (index < list.size()) field = list[index];
}

} // namespace corvane
