/*
 * Looks weather texts up in a TextCatalog, the English wording doubling as key and default, and
 * fills a format's "%@" placeholders from left to right by plain substitution.
 */
#include "Foundation/WeatherTexts.h"

namespace varnel {

std::string weatherText(std::string_view english, TextCatalog& catalog) {
    return catalog.text(english, english);
}

std::string weatherKeyedText(std::string_view key, std::string_view englishDefault, TextCatalog& catalog) {
    return catalog.text(key, englishDefault);
}

std::string weatherFormat(std::string_view englishFormat, std::initializer_list<std::string_view> arguments,
                          TextCatalog& catalog) {
    return fillingPlaceholders(catalog.text(englishFormat, englishFormat), arguments);
}

std::string fillingPlaceholders(std::string_view format, std::initializer_list<std::string_view> arguments) {
    std::size_t length = format.size();
    for (const std::string_view argument : arguments)
        length += argument.size();
    std::string result;
    result.reserve(length);
    const auto* next = arguments.begin();
    std::size_t from = 0;
    // The loop ends at the last "%@" or the last argument, so "%@ at %@" with {"Rain"} gives "Rain
    // at %@"; only the format is searched, so a "%@" inside an argument stays as it is.
    for (std::size_t at = format.find("%@"); at != std::string_view::npos && next != arguments.end();
         at = format.find("%@", from)) {
        result.append(format.substr(from, at - from));
        result.append(*next++);
        from = at + 2;
    }
    result.append(format.substr(from));
    return result;
}

}  // namespace varnel
