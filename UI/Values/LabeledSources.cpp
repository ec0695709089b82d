#include "UI/Values/LabeledSources.h"

#include "Foundation/TextCatalog.h"

namespace varnel {

std::string title(LabeledSources sources) {
    switch (sources) {
        // Chip names are the same in every language.
        case LabeledSources::cpu:
            return "CPU";
        case LabeledSources::gpu:
            return "GPU";
        case LabeledSources::both:
            return tr("CPU & GPU", "CPU & GPU");
    }
    return {};  // not a case of the enumeration
}

}  // namespace varnel
