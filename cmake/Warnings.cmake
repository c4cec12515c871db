# Warnings for our own targets only; Qt and the other libraries come in as system headers.
set(TESSARINE_WARNING_FLAGS -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
    -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual -Wno-missing-field-initializers)

function(tessarine_warnings target)
    target_compile_options(${target} PRIVATE ${TESSARINE_WARNING_FLAGS})
endfunction()

# For targets that also compile generated code (the QML module): warn on the listed files only.
function(tessarine_source_warnings)
    foreach(file IN LISTS ARGN)
        if(file MATCHES "\\.cpp$")
            set_property(SOURCE ${file} APPEND PROPERTY COMPILE_OPTIONS ${TESSARINE_WARNING_FLAGS})
        endif()
    endforeach()
endfunction()
