set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# Every plug-in carries a private copy of the core, so nothing is visible unless it says so.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
# Unique symbols would be shared between plug-ins, and would keep them from being unloaded.
add_compile_options($<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
# Plug-ins export the same product interface, and each must call its own.
string(APPEND CMAKE_MODULE_LINKER_FLAGS " -Wl,-Bsymbolic")

# A farm's machines differ and their meshes must not, so no fused multiply-add. Nobody reads errno after sqrt.
add_compile_options(-ffp-contract=off -fno-math-errno)

add_compile_options(-Wall -Wextra)
# CI is read on every configure: as the option's default it would be missed in a folder that was configured before.
# The build with ThreadSanitizer is left out: with it GCC warns of overflows in sound code that the other builds compile
# cleanly.
if((TAVO_WERROR OR "$ENV{CI}") AND NOT TAVO_SANITIZE_THREADS)
    add_compile_options(-Werror)
endif()

if(TAVO_SANITIZE)
    set(sanitizers -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
    add_compile_options(${sanitizers} -O1 -g1 -fno-omit-frame-pointer)
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
    add_link_options(${sanitizers})
    # Under the sanitizers GCC's flow analysis warns about sound standard library code.
    add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
endif()

if(TAVO_SANITIZE_THREADS)
    # The tests that run under it are those heaviest on threads, so it is optimised as far as stacks stay whole.
    add_compile_options(-fsanitize=thread -O1 -g1 -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

if(TAVO_FUZZ)
    # Everything is instrumented for coverage, and only the targets in fuzz/ link libFuzzer's main.
    set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined)
    add_compile_options(-fsanitize=fuzzer-no-link ${sanitizers} -O1 -g -fno-omit-frame-pointer)
    add_link_options(${sanitizers})
endif()

find_program(CCACHE ccache)
if(CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE})
endif()
