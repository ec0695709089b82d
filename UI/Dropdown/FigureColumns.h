#pragma once

#include <string>
#include <vector>
#include "UI/Values/ColorPair.h"
#include "UI/Values/NetworkUnit.h"

namespace varnel {

/// Two side-by-side figure columns (read and write, download and upload) whose cells all have one
/// width, fixed by template texts that stand for the widest value expected, so that separate rows
/// line up and keep their width while the figures change.
struct FigureColumns {
    struct Column {
        /// Already localised; shown verbatim.
        std::string title;
        AdaptiveColor color{};
        friend bool operator==(const Column&, const Column&) = default;
    };

    Column first;
    Column second;
    /// Sample value texts, measured in `VNFont.value`, that fix the cells' width.
    std::vector<std::string> templates;

    /// "Read" in the flow-in text colour and "Write" in the flow-out text colour, with the byte rate
    /// template at the automatic scale and no decimals. Built once, on first use.
    static const FigureColumns& readWrite();
    /// "Download" and "Upload" in the flow colours, with the rate template of `unit` at the automatic
    /// scale and no decimals followed by `extraTemplates` in their order.
    static FigureColumns downloadUpload(NetworkUnit unit, std::vector<std::string> extraTemplates = {});

    friend bool operator==(const FigureColumns&, const FigureColumns&) = default;
};

}  // namespace varnel
