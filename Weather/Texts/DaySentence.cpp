/*
 * Words the day's sentences. A visitor matches each case of DaySentence to a catalog text or
 * format. The sky, precipitation, wind and timing parts take their words from their own text
 * functions. The static text words a list of sentences in order and joins them with the language's
 * separator.
 */
#include "Weather/Texts/DaySentence.h"

#include <vector>
#include "Foundation/WeatherTexts.h"
#include "Weather/Texts/WeatherLanguage.h"

namespace varnel {

std::string text(const DaySentence& sentence) {
    struct Wording {
        std::string operator()(const DaySentence::Sky& s) const {
            // With no precipitation only the sky's text is said with a full stop; otherwise "%@
            // with %@." takes the sky's text first, then the precipitation's.
            if (!s.precipitation) return weatherFormat("%@.", {text(s.sky)});
            return weatherFormat("%@ with %@.", {text(s.sky), text(*s.precipitation)});
        }
        std::string operator()(const DaySentence::Wind& s) const { return text(s.wind); }
        std::string operator()(const DaySentence::StrongGusts& s) const {
            // An absent timing is said untimed as plain "Strong gusts.", with no part of the day
            // named.
            if (!s.timing) return weatherText("Strong gusts.");
            return weatherFormat("Strong gusts %@.", {text(*s.timing)});
        }
        std::string operator()(const DaySentence::MorningFog&) const { return weatherText("Morning fog."); }
        std::string operator()(const DaySentence::Frost&) const { return weatherText("Frost."); }
        std::string operator()(const DaySentence::VeryHot&) const { return weatherText("Very hot."); }
        std::string operator()(const DaySentence::NoticeablyWarmer&) const {
            return weatherText("Noticeably warmer.");
        }
        std::string operator()(const DaySentence::NoticeablyCooler&) const {
            return weatherText("Noticeably cooler.");
        }
    };
    return std::visit(Wording{}, sentence.value);
}

std::string DaySentence::text(std::span<const DaySentence> sentences, std::string_view language) {
    std::vector<std::string> texts;
    texts.reserve(sentences.size());
    for (const DaySentence& sentence : sentences)
        texts.push_back(varnel::text(sentence));
    return WeatherLanguage::joined(texts, language);
}

}  // namespace varnel
