/*
 * Gives a network unit its localised settings name from the text catalogue.
 */
#include "UI/Values/NetworkUnit.h"

#include "Foundation/TextCatalog.h"

namespace varnel {

std::string title(NetworkUnit unit) {
    return unit == NetworkUnit::bytes ? tr("Bytes (MB/s)", "Bytes (MB/s)")
                                      : tr("Bits (Mbit/s)", "Bits (Mbit/s)");
}

}  // namespace varnel
