/*
 * Builds the defaults argument domain by pairing each `-name` argument with the one after it.
 */
#include "Foundation/ArgumentDomain.h"

#include <string_view>

namespace varnel {

DefaultsDictionary argumentDomain(std::span<const char* const> arguments) {
    DefaultsDictionary domain;
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        // A null entry ends the list, as it does at the end of argv.
        if (arguments[index] == nullptr) break;
        const std::string_view argument = arguments[index];
        if (argument.size() < 2 || argument.front() != '-') continue;
        if (index + 1 >= arguments.size() || arguments[index + 1] == nullptr) break;
        // emplace keeps the first value of an option given twice.
        domain.emplace(std::string(argument.substr(1)), DefaultsValue(std::string(arguments[index + 1])));
        // The value is skipped, so in `-a -b` the "-b" is a's value and not an option.
        ++index;
    }
    return domain;
}

}  // namespace varnel
