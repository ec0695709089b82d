/*
 * Turns a history range into its title: the live range formats the live window it is given, while
 * the hour and day ranges return fixed texts.
 */
#include "UI/Values/HistoryRange.h"

#include "UI/Values/VNFormat.h"

namespace varnel {

std::string title(HistoryRange range, double liveWindowSeconds) {
    switch (range) {
        case HistoryRange::live:
            return VNFormat::duration(liveWindowSeconds, false, true);
        case HistoryRange::hour:
            return "1\u202Fh";
        case HistoryRange::day:
            return "24\u202Fh";
    }
    return {};  // not a case of the enumeration
}

}  // namespace varnel
