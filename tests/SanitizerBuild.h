#pragma once

// Whether this build runs under AddressSanitizer. The sanitizer owns the
// allocator there, so test code that replaces malloc and free steps aside.
#if defined(__SANITIZE_ADDRESS__)
 #define QUILLMAR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define QUILLMAR_ADDRESS_SANITIZER 1
 #endif
#endif

#ifndef QUILLMAR_ADDRESS_SANITIZER
 #define QUILLMAR_ADDRESS_SANITIZER 0
#endif
