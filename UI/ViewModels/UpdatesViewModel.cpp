#include "UI/ViewModels/UpdatesViewModel.h"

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

}  // namespace varnel
