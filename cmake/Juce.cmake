# Finds the JUCE 8 tree: JUCE_DIR when given (e.g. a git checkout), otherwise
# the source package that scripts/setup.sh unpacked and patched.
set(QUILLMAR_JUCE_PACKAGE_VERSION "8.0.6+ds-2")

if(NOT JUCE_DIR)
    if(DEFINED ENV{JUCE_DIR})
        set(JUCE_DIR "$ENV{JUCE_DIR}")
    else()
        if(DEFINED ENV{QUILLMAR_CACHE})
            set(_cache "$ENV{QUILLMAR_CACHE}")
        elseif(DEFINED ENV{XDG_CACHE_HOME})
            set(_cache "$ENV{XDG_CACHE_HOME}/quillmar")
        else()
            set(_cache "$ENV{HOME}/.cache/quillmar")
        endif()
        set(JUCE_DIR "${_cache}/juce-${QUILLMAR_JUCE_PACKAGE_VERSION}")
    endif()
endif()
set(JUCE_DIR "${JUCE_DIR}" CACHE PATH "JUCE 8 source tree")

if(NOT EXISTS "${JUCE_DIR}/modules/juce_core/juce_core.h")
    message(FATAL_ERROR "No JUCE tree at ${JUCE_DIR}: run ./scripts/setup.sh or set JUCE_DIR")
endif()

add_subdirectory("${JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
