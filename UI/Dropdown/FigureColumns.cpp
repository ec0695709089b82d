/*
 * Builds the column pairs the dropdowns use, each with localised titles, flow colours and the
 * templates that fix the shared cell width.
 */
#include "UI/Dropdown/FigureColumns.h"

#include "Foundation/TextCatalog.h"
#include "UI/Values/RateScale.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFormat.h"

namespace varnel {

const FigureColumns& FigureColumns::readWrite() {
    // A static local: built and localised on the first call, then the same reference on every
    // later call.
    static const FigureColumns columns{
        {tr("Read", "Read", "Title of the disk read column"), VNColor::flowInText},
        {tr("Write", "Write", "Title of the disk write column"), VNColor::flowOutText},
        {VNFormat::rateTemplate(NetworkUnit::bytes, RateScale::automatic, 0)}};
    return columns;
}

FigureColumns FigureColumns::downloadUpload(NetworkUnit unit, std::vector<std::string> extraTemplates) {
    std::vector<std::string> templates;
    templates.reserve(extraTemplates.size() + 1);
    // The unit's automatic-scale rate template always comes first; the extras follow in the order
    // given, moved in rather than copied.
    templates.push_back(VNFormat::rateTemplate(unit, RateScale::automatic, 0));
    for (std::string& extra : extraTemplates)
        templates.push_back(std::move(extra));
    return {{tr("Download", "Download", "Title of the download rate column"), VNColor::flowInText},
            {tr("Upload", "Upload", "Title of the upload rate column"), VNColor::flowOutText},
            std::move(templates)};
}

}  // namespace varnel
