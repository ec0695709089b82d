#pragma once

// VARNEL_ADDRESS_SANITIZER is 1 where AddressSanitizer instruments this translation unit: GCC says so
// with __SANITIZE_ADDRESS__, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VARNEL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNEL_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef VARNEL_ADDRESS_SANITIZER
#define VARNEL_ADDRESS_SANITIZER 0
#endif
