/*
 * Maps each graph style to its localised name in the settings picker, looked up in the text
 * catalog at every call.
 */
#include "UI/Values/MenuBarGraph.h"

#include "Foundation/TextCatalog.h"

namespace varnel {

std::string title(MenuBarGraph graph) {
    // The switch has no default, so a case added to MenuBarGraph without a title here can be
    // reported by the compiler's switch warnings.
    switch (graph) {
        case MenuBarGraph::none:
            return tr("None", "None");
        // The bars style shows as "Columns", not "Bars".
        case MenuBarGraph::bars:
            return tr("Columns", "Columns");
        case MenuBarGraph::line:
            return tr("Line", "Line");
        case MenuBarGraph::area:
            return tr("Area", "Area");
        case MenuBarGraph::ring:
            return tr("Ring", "Ring");
        case MenuBarGraph::cores:
            return tr("Cores", "Cores");
        case MenuBarGraph::mirror:
            return tr("Mirror", "Mirror");
        // The meter style shows as "Level".
        case MenuBarGraph::meter:
            return tr("Level", "Level");
        case MenuBarGraph::labeledBar:
            return tr("Label over bar", "Label over bar");
    }
    return {};  // not a case of the enumeration
}

}  // namespace varnel
