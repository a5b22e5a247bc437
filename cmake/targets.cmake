include(GoogleTest)

# The sources of a target are all that lie in or below its folder, except in sub-folders with a CMakeLists.txt.
function(tavo_sources_of folder result)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    file(GLOB inner_lists ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*/CMakeLists.txt)
    foreach(inner_list IN LISTS inner_lists)
        cmake_path(GET inner_list PARENT_PATH inner_folder)
        file(GLOB_RECURSE inner_sources ${inner_folder}/*.cpp)
        list(REMOVE_ITEM sources ${inner_sources})
    endforeach()
    set(${result} ${sources} PARENT_SCOPE)
endfunction()

# tavo_add_library(NAME [USES target...] [PRIVATE target...])
# The current folder as a static library. USES names what its headers need, PRIVATE what only its sources need.
function(tavo_add_library name)
    cmake_parse_arguments(ARG "" "" "USES;PRIVATE" ${ARGN})
    tavo_sources_of(. sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_USES} PRIVATE ${ARG_PRIVATE})
endfunction()

# tavo_add_plugin(NAME HOST_VERSION version [WITH_CORE] [CARRIES library...] [USES target...])
# The current folder as plugins/NAME.so in the build folder. WITH_CORE links all of the core, and CARRIES the named
# libraries beside it, whose product interface the plug-in then exports whether it uses it or not.
function(tavo_add_plugin name)
    cmake_parse_arguments(ARG "WITH_CORE" "HOST_VERSION" "USES;CARRIES" ${ARGN})
    set(entry ${PROJECT_SOURCE_DIR}/plugins/common/entry)
    tavo_sources_of(. sources)
    add_library(${name} MODULE ${sources} ${entry}/version_entries.cpp)
    target_compile_definitions(${name} PRIVATE TAVO_HOST_VERSION="${ARG_HOST_VERSION}")
    target_link_libraries(${name} PRIVATE ${ARG_USES} standin_host)
    target_link_options(${name} PRIVATE LINKER:--version-script=${entry}/exports.map LINKER:--no-undefined)
    set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/plugins
                                             LINK_DEPENDS ${entry}/exports.map)
    if(ARG_WITH_CORE)
        get_property(core GLOBAL PROPERTY TAVO_CORE)
        foreach(library IN LISTS core ARG_CARRIES)
            target_link_libraries(${name} PRIVATE $<TARGET_OBJECTS:${library}> ${library})
        endforeach()
    endif()
    # Below the host's folder, mantra loads its procedurals from dso/mantra and Houdini all other plug-ins from dso.
    if(name MATCHES "^VRAY_")
        install(TARGETS ${name} LIBRARY DESTINATION dso/mantra)
    else()
        install(TARGETS ${name} LIBRARY DESTINATION dso)
    endif()
endfunction()

# The test programs that run threads of the core, which the tsan preset builds and runs. It leaves out the tests of the
# meshing by OpenVDB and of its memory count, VdbSurface, LevelSet and LevelSetMemory, whose threads are all TBB's: every
# access of theirs has TBB's frames below it, so that the suppressions take each report, and the sanitizer, which seeks
# each suppressed address among all those before it, slows them the most. It leaves out too the mesher's whole simulated
# frame and frame far from the origin, each of which takes minutes under it.
add_custom_target(thread_tests)

# tavo_add_tests(FOLDER [THREADS] [TIMEOUT seconds] USES target... [RUNS target...])
# The tests below tests/FOLDER as one program, named after the last part of FOLDER: core/foundation gives foundation_tests.
# RUNS names the plug-ins and programs that they load or start. THREADS labels the tests "threads" and adds the program to
# thread_tests. Each test may run for TIMEOUT seconds, 600 unless given.
function(tavo_add_tests folder)
    cmake_parse_arguments(ARG "THREADS" "TIMEOUT" "USES;RUNS" ${ARGN})
    cmake_path(GET folder FILENAME name)
    tavo_sources_of(${folder} sources)
    add_executable(${name}_tests ${sources})
    target_link_libraries(${name}_tests PRIVATE ${ARG_USES} test_support GTest::gmock_main)
    # Optimising the matchers further only takes time.
    target_compile_options(${name}_tests PRIVATE -O1)
    if(ARG_RUNS)
        add_dependencies(${name}_tests ${ARG_RUNS})
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 600)
    endif()
    set(properties TIMEOUT ${ARG_TIMEOUT})
    if(ARG_THREADS)
        add_dependencies(thread_tests ${name}_tests)
        list(APPEND properties LABELS threads)
    endif()
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
