if(RUVELO_SANITIZE AND RUVELO_TSAN)
  message(FATAL_ERROR "RUVELO_SANITIZE and RUVELO_TSAN cannot be combined")
endif()
if(RUVELO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(RUVELO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(RUVELO_FUZZ)
  # Coverage for libFuzzer in every library the fuzz targets reach; the targets link libFuzzer.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
# Leaks inside Debian's libraries that no caller can avoid (sanitizers/lsan.supp says which), for the
# tests that reach them: ENVIRONMENT "${RUVELO_SANITIZER_ENVIRONMENT}". A suppression matches a
# frame of the allocation's stack, and Debian's libraries have no frame pointers: those tests
# record whole stacks (slower, so not every test does).
set(RUVELO_SANITIZER_ENVIRONMENT "")
if(RUVELO_SANITIZE)
  set(RUVELO_SANITIZER_ENVIRONMENT
      "ASAN_OPTIONS=fast_unwind_on_malloc=0"
      "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/sanitizers/lsan.supp:print_suppressions=0")
endif()
