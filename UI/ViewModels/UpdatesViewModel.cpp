#include "UI/ViewModels/UpdatesViewModel.h"

#include <utility>

#include "Foundation/TextCatalog.h"

namespace varnel {

std::string UpdatesViewModel::title(Frequency frequency) {
    switch (frequency) {
        case Frequency::daily:
            return tr("Daily", "Daily");
        case Frequency::weekly:
            return tr("Weekly", "Weekly");
        case Frequency::monthly:
            break;
    }
    return tr("Monthly", "Monthly");
}

// An empty std::function throws when called; the views call the actions unconditionally, so an
// empty one is replaced by one that does nothing.
void UpdatesViewModel::setActions(Actions actions) {
    if (!actions.answerConsent) actions.answerConsent = [](bool) {};
    if (!actions.changeSettings) actions.changeSettings = [](bool, Frequency, bool) {};
    if (!actions.checkNow) actions.checkNow = [] {};
    if (!actions.installAndRelaunch) actions.installAndRelaunch = [] {};
    if (!actions.showUpdate) actions.showUpdate = [] {};
    if (!actions.remindLater) actions.remindLater = [] {};
    actions_.set(std::move(actions));
}

}  // namespace varnel
