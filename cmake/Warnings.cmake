# Our own targets compile warning-free with these.
add_library(quillmar_warnings INTERFACE)
target_compile_options(quillmar_warnings INTERFACE -Wall -Wextra)

# The framework's module sources and the SDK sources it carries are compiled
# without warnings: they are not ours to change, and their pages would hide
# ours. Source properties belong to a folder, so every folder whose targets
# compile framework sources calls this once its targets exist.
function(quillmar_quiet_framework_sources)
    file(GLOB_RECURSE framework_sources
        "${JUCE_DIR}/modules/*.c" "${JUCE_DIR}/modules/*.cpp" "${JUCE_DIR}/modules/*.mm")
    set_source_files_properties(${framework_sources} PROPERTIES COMPILE_OPTIONS -w)
endfunction()
