# Instrumented builds. Everything is instrumented, the framework included, so
# a fault inside JUCE is reported where it happens rather than where it lands.
option(QUILLMAR_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QUILLMAR_FUZZ "Also add coverage for libFuzzer and build the fuzz targets (clang, with QUILLMAR_SANITIZE)" OFF)
option(QUILLMAR_TSAN "Build everything with ThreadSanitizer (clang)" OFF)

if(QUILLMAR_TSAN AND (QUILLMAR_SANITIZE OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    message(FATAL_ERROR "QUILLMAR_TSAN needs clang and cannot be combined with QUILLMAR_SANITIZE")
endif()

if(QUILLMAR_FUZZ AND NOT (QUILLMAR_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    message(FATAL_ERROR "QUILLMAR_FUZZ needs clang and QUILLMAR_SANITIZE=ON")
endif()

if(QUILLMAR_SANITIZE)
    # Any report is a failure: no recovery, so a test or fuzz run stops there.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # The GNU linker takes minutes over an instrumented plug-in module.
        add_compile_options(-gline-tables-only)
        add_link_options(-fuse-ld=lld)
    else()
        add_compile_options(-g1)
    endif()
endif()

if(QUILLMAR_TSAN)
    # Races are reported by the test run's options (halt on the first one).
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -gline-tables-only)
    add_link_options(-fsanitize=thread -fuse-ld=lld)
endif()

if(QUILLMAR_FUZZ)
    # Coverage only; the fuzz targets link libFuzzer's driver themselves, so
    # the test programs of the same tree keep their own main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Adjusts the framework's targets once they exist (call after the plug-in's
# folder is added).
function(quillmar_adjust_sanitized_targets)
    if(NOT (QUILLMAR_SANITIZE OR QUILLMAR_TSAN))
        return()
    endif()

    # The framework asks for -O3 in Release; instrumented code gains little
    # from it and takes much longer to build, and -O1 keeps reports exact.
    set_property(TARGET juce_recommended_config_flags PROPERTY INTERFACE_COMPILE_OPTIONS -O1)

    # The framework links plug-in modules with --no-undefined, but an
    # instrumented module takes the sanitizer runtime from the host program.
    target_link_options(Quillmar_VST3 PRIVATE -Wl,-z,undefs)
    target_link_options(Quillmar_LV2 PRIVATE -Wl,-z,undefs)

    # Nothing in the instrumented tree runs the Standalone app.
    set_target_properties(Quillmar_Standalone PROPERTIES EXCLUDE_FROM_ALL TRUE)
endfunction()
