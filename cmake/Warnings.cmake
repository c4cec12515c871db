# Warnings for our own targets only; Qt and the other libraries come in as system headers.
function(tessarine_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
                                             -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual)
endfunction()
