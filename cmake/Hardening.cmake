# Debian's hardening flags (fortify, stack protector, relro, bindnow, format
# checks), as dpkg-buildflags gives them, for every target of a plain build:
# the tests and benchmarks run the very objects the package ships. The
# instrumented trees go without: the sanitizers bring their own checks, and
# fortified libc calls would hide accesses from them.
#
# The hardening area is taken, and of the reproducible area the file-prefix
# map, asked for in the checkout, so that the checkout's own path written in
# the objects (by __FILE__, say) becomes "." in any folder, also where no
# compiler cache hands the compiler relative paths. Each checkout configures
# another map, but the compiler cache keys on the option without its paths,
# and on paths relative to the checkout (CCACHE_BASEDIR in scripts/env.sh), so
# a clone elsewhere still finds its objects in the cache.
# The area's -Wdate-time stays out: the framework records __DATE__ and
# __TIME__, which SOURCE_DATE_EPOCH pins (cmake/SourceDateEpoch.cmake). The
# optimisation and debug flags stay the build type's, so the Release tree keeps
# its -O3 and carries no debug information.
option(QUILLMAR_HARDEN "Build with Debian's hardening flags from dpkg-buildflags" ON)

if(QUILLMAR_HARDEN AND NOT (QUILLMAR_SANITIZE OR QUILLMAR_TSAN))
    find_program(DPKG_BUILDFLAGS dpkg-buildflags)
    if(NOT DPKG_BUILDFLAGS)
        message(FATAL_ERROR "dpkg-buildflags not found (install dpkg-dev, or configure with -DQUILLMAR_HARDEN=OFF)")
    endif()

    # The user's own DEB_* settings would make the shared tree depend on who
    # configured it; only the choice made here counts.
    set(buildflags_environment --unset=DEB_BUILD_OPTIONS --unset=DEB_BUILD_PROFILES)
    foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
        foreach(action SET STRIP APPEND PREPEND)
            list(APPEND buildflags_environment --unset=DEB_${kind}_${action})
        endforeach()
    endforeach()
    list(APPEND buildflags_environment
        "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-all,+fixfilepath"
        "DEB_CFLAGS_MAINT_STRIP=-g -O2"
        "DEB_CXXFLAGS_MAINT_STRIP=-g -O2")

    foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND "${CMAKE_COMMAND}" -E env ${buildflags_environment} "${DPKG_BUILDFLAGS}" --get ${kind}
            WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
            OUTPUT_VARIABLE hardening_${kind}
            OUTPUT_STRIP_TRAILING_WHITESPACE
            COMMAND_ERROR_IS_FATAL ANY)
    endforeach()

    string(APPEND CMAKE_C_FLAGS " ${hardening_CPPFLAGS} ${hardening_CFLAGS}")
    string(APPEND CMAKE_CXX_FLAGS " ${hardening_CPPFLAGS} ${hardening_CXXFLAGS}")
    foreach(kind EXE SHARED MODULE)
        string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${hardening_LDFLAGS}")
    endforeach()
    message(STATUS "Hardening: ${hardening_CPPFLAGS} ${hardening_CXXFLAGS} ${hardening_LDFLAGS}")
endif()
