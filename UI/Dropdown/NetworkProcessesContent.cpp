/*
 * Maps the model's process rows for a limit into one of three states, tested in order: per-process
 * traffic unavailable, nothing read yet, or a list. The list has rate texts per process and an
 * optional row for traffic no process accounts for.
 */
#include "UI/Dropdown/NetworkProcessesContent.h"

#include "Foundation/TextCatalog.h"
#include "UI/Dropdown/FlowFigureContent.h"
#include "UI/ViewModels/NetworkViewModel.h"

namespace varnel {

NetworkProcessesContent networkProcessesContent(const NetworkViewModel& model, std::int64_t limit,
                                                NetworkUnit unit) {
    const NetworkProcessRows rows = model.processRows(limit);
    // Unavailable is tested before the rows pointer, so it wins even if rows were read earlier.
    if (std::holds_alternative<NetworkProcessRows::Unavailable>(rows.value()))
        return {
            NetworkProcessesContent::Unavailable{tr("List not available", "List not available"),
                                                 tr("This version of macOS doesn’t provide each process’s "
                                                    "traffic, or Varnel hasn’t been checked on it "
                                                    "yet.",
                                                    "This version of macOS doesn’t provide each process’s "
                                                    "traffic, or Varnel hasn’t been checked on it "
                                                    "yet.")}};
    const NetworkProcessRows::Rows* shown = rows.rows();
    // A null rows pointer outside the unavailable case means no list has been read yet.
    if (shown == nullptr) return {NetworkProcessesContent::NotReadYet{tr("No data yet", "No data yet")}};

    NetworkProcessesContent::List list;
    list.columns = FigureColumns::downloadUpload(unit);
    // Rows keep the model's order and limit. value becomes the download rate and secondaryValue
    // the upload rate.
    for (const ProcessUsage& process : shown->rows())
        list.rows.push_back({process, flowRateText(process.value, unit, true),
                             flowRateText(process.secondaryValue, unit, true)});
    // The "other" row appears only when the model reports traffic it could not attribute to a
    // process.
    if (shown->other)
        list.other = NetworkProcessesContent::Other{
            tr("Other processes and system", "Other processes and system"),
            tr("Traffic Varnel can’t attribute to a process: the system, other users, and some Apple apps. "
               "It’s "
               "approximate.",
               "Traffic Varnel can’t attribute to a process: the system, other users, and some Apple apps. "
               "It’s "
               "approximate."),
            flowRateText(shown->other->inRate, unit, true), flowRateText(shown->other->outRate, unit, true)};
    // An "other" row alone still counts as something to list. Only with neither rows nor "other"
    // is the header hidden and the empty text shown.
    const bool nothing = list.rows.empty() && !list.other;
    list.showsHeader = !nothing;
    if (nothing) list.emptyText = tr("No notable activity", "No notable activity");
    return {std::move(list)};
}

}  // namespace varnel
