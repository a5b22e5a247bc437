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
    string(FIND ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/core/ position)
    if(position EQUAL 0)
        set_property(GLOBAL APPEND PROPERTY TAVO_CORE_LIBRARIES ${name})
    endif()
endfunction()

# tavo_add_plugin(NAME [CORE library...] [USES target...])
# The current folder as the plug-in plugins/NAME.so of the build folder, exporting what plugin.map lists. The CORE
# libraries, and those of the core that they use, are linked whole, so that all of their product interface is there.
function(tavo_add_plugin name)
    cmake_parse_arguments(ARG "" "" "CORE;USES" ${ARGN})
    tavo_sources_of(. sources)
    add_library(${name} MODULE ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_USES} ${ARG_CORE} standin_host)

    set(exports ${PROJECT_SOURCE_DIR}/cmake/plugin.map)
    target_link_options(${name} PRIVATE LINKER:--version-script=${exports} LINKER:--no-undefined
        # Nothing in a plug-in calls its version entries, so they would be left behind in a static library.
        LINKER:--require-defined=HoudiniDSOVersion,--require-defined=HoudiniGetTagInfo
        LINKER:--require-defined=HoudiniCompilerVersion)
    set_target_properties(${name} PROPERTIES
        PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/plugins LINK_DEPENDS ${exports})
    if(ARG_CORE)
        get_property(core_libraries GLOBAL PROPERTY TAVO_CORE_LIBRARIES)
        foreach(library IN LISTS core_libraries)
            set_property(TARGET ${name} PROPERTY LINK_LIBRARY_OVERRIDE_${library} WHOLE_ARCHIVE)
        endforeach()
    endif()
endfunction()

# tavo_add_tests(FOLDER [USES target...] [PLUGINS plug-in...])
# The tests below tests/FOLDER as one program, named after the last part of FOLDER: core/foundation gives foundation_tests.
# With PLUGINS, those are built first, and the tests have the stand-in host and tests/support/host to run them with.
function(tavo_add_tests folder)
    cmake_parse_arguments(ARG "" "" "USES;PLUGINS" ${ARGN})
    cmake_path(GET folder FILENAME name)
    tavo_sources_of(${folder} sources)
    add_executable(${name}_tests ${sources})
    target_link_libraries(${name}_tests PRIVATE ${ARG_USES} test_support GTest::gmock_main)
    if(ARG_PLUGINS)
        target_link_libraries(${name}_tests PRIVATE host_support)
        add_dependencies(${name}_tests ${ARG_PLUGINS})
    endif()
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
