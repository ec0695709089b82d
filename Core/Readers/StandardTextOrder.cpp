#include "Core/Readers/StandardTextOrder.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <cstdint>

namespace varnel {

namespace {

/// The locale whose collation orders names: the default one, except that the C and POSIX locales
/// (ICU's en_US_POSIX, which orders by code point, capitals before every small letter) mean no
/// preference and get the common order of all locales.
const char* collationLocale() noexcept {
    const char* locale = uloc_getDefault();
    char variant[16] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getVariant(locale, variant, sizeof variant, &status);
    if (U_SUCCESS(status) && std::string_view(variant) == "POSIX") return "";
    return locale;
}

/// A collator of the default locale with numeric ordering at secondary strength (case is a
/// tertiary difference, so it is ignored). A collator is not shared between threads, so each
/// thread opens its own at its first comparison; null when ICU could not open one.
class Collator {
public:
    Collator() noexcept {
        UErrorCode status = U_ZERO_ERROR;
        collator_ = ucol_open(collationLocale(), &status);
        if (U_FAILURE(status)) {
            close();
            return;
        }
        ucol_setAttribute(collator_, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        ucol_setStrength(collator_, UCOL_SECONDARY);
        if (U_FAILURE(status)) close();
    }
    ~Collator() { close(); }
    Collator(const Collator&) = delete;
    Collator& operator=(const Collator&) = delete;

    const UCollator* get() const noexcept { return collator_; }

private:
    void close() noexcept {
        if (collator_ != nullptr) ucol_close(collator_);
        collator_ = nullptr;
    }

    UCollator* collator_ = nullptr;
};

}  // namespace

int standardCompare(std::string_view a, std::string_view b) noexcept {
    thread_local const Collator collator;
    if (collator.get() != nullptr && a.size() <= INT32_MAX && b.size() <= INT32_MAX) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult order =
            ucol_strcollUTF8(collator.get(), a.data(), static_cast<std::int32_t>(a.size()), b.data(),
                             static_cast<std::int32_t>(b.size()), &status);
        if (U_SUCCESS(status) && order != UCOL_EQUAL) return order == UCOL_LESS ? -1 : 1;
    }
    return a.compare(b);
}

}  // namespace varnel
