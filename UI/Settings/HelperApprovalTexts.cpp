#include "UI/Settings/HelperApprovalTexts.h"

#include "Foundation/TextCatalog.h"
#include "UI/Values/UnicodeText.h"

namespace varnel::HelperApprovalTexts {

// The supervisor reads /etc/varnel/services.json unless it is given another configuration, which
// root then names after the service (a development run's supervisor has its own).
std::string rootCommand(const HelperApproval& approval, std::string_view comment) {
    return substituted(tr("As root, run \u201Cvarnel-services approve %@\u201D, adding the supervisor\u2019s "
                          "configuration file when it isn\u2019t /etc/varnel/services.json.",
                          "As root, run \u201Cvarnel-services approve %@\u201D, adding the supervisor\u2019s "
                          "configuration file when it isn\u2019t /etc/varnel/services.json.",
                          comment),
                       "%@", approval.service);
}

std::string waiting(const HelperApproval& approval, std::string_view comment) {
    if (approval.road == HelperApprovalRoad::supervisor) return rootCommand(approval, comment);
    return substituted(
        tr("Turn on Varnel Zuvuz in System Settings \u2192 General \u2192 Login Items & Extensions.",
           "Turn on Varnel Zuvuz in System Settings \u2192 General \u2192 Login Items & Extensions.",
           comment),
        "%@", approval.service);
}

std::string denied(const HelperApproval& approval, std::string_view comment) {
    if (approval.road == HelperApprovalRoad::supervisor)
        return substituted(tr("Root refused %@.", "Root refused %@.", comment), "%@", approval.service) +
               " " + rootCommand(approval, comment);
    return substituted(tr("An administrator refused %@ when polkit asked, or the request was dismissed. With "
                          "an administrator at hand, choose \u201CAsk for Approval\u2026\u201D to ask again.",
                          "An administrator refused %@ when polkit asked, or the request was dismissed. With "
                          "an administrator at hand, choose \u201CAsk for Approval\u2026\u201D to ask again.",
                          comment),
                       "%@", approval.service);
}

bool offersAsking(HelperApprovalRoad road) { return road == HelperApprovalRoad::systemd; }

}  // namespace varnel::HelperApprovalTexts
