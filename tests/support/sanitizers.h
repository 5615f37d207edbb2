// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the tests run under AddressSanitizer, whose own needs (descriptors
// of its own, an allocator nothing may be preloaded over) some conditions a
// test makes would take away.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool underSanitizers = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool underSanitizers = true;
#else
inline constexpr bool underSanitizers = false;
#endif
#else
inline constexpr bool underSanitizers = false;
#endif
