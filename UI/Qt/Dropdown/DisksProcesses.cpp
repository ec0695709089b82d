/*
 * Sets up the shared module process list for disks. Rows come from the model's process list, up to
 * `limit`, and each row fills the read and write columns with byte rates taken from its primary
 * and secondary values.
 */
#include "UI/Qt/Dropdown/DisksProcesses.h"

#include <utility>
#include "UI/Dropdown/FigureColumns.h"
#include "UI/Dropdown/FlowFigureContent.h"
#include "UI/ViewModels/DisksViewModel.h"

namespace varnel {

DisksProcesses::DisksProcesses(const DisksViewModel& model, std::int64_t limit, QWidget* parent)
    : ModuleProcessList([&model]() -> const ProcessList& { return model.processes(); }, limit,
                        ProcessListFigures::two(
                            FigureColumns::readWrite(),
                            [](const ProcessUsage& row) {
                                return std::pair{flowRateText(row.value, NetworkUnit::bytes, true),
                                                 flowRateText(row.secondaryValue, NetworkUnit::bytes, true)};
                            }),
                        parent) {}

}  // namespace varnel
