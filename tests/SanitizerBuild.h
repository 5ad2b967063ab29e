#pragma once

// Whether a sanitizer owns the allocator in this build (AddressSanitizer or
// ThreadSanitizer). Test code that replaces malloc and free steps aside there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define QUILLMAR_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define QUILLMAR_SANITIZER_ALLOCATOR 1
 #endif
#endif

#ifndef QUILLMAR_SANITIZER_ALLOCATOR
 #define QUILLMAR_SANITIZER_ALLOCATOR 0
#endif

// Whether ThreadSanitizer watches this build: its work at a program's end
// takes a good part of a second.
#if defined(__SANITIZE_THREAD__)
 #define QUILLMAR_THREAD_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define QUILLMAR_THREAD_SANITIZER 1
 #endif
#endif

#ifndef QUILLMAR_THREAD_SANITIZER
 #define QUILLMAR_THREAD_SANITIZER 0
#endif
