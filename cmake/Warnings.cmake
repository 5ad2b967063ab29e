# Our own targets compile warning-free with these.
add_library(quillmar_warnings INTERFACE)
target_compile_options(quillmar_warnings INTERFACE -Wall -Wextra)
