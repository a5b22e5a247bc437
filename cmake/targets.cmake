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

# tavo_add_tests(FOLDER USES target...)
# The tests below tests/FOLDER as one program, named after the last part of FOLDER: core/foundation gives foundation_tests.
function(tavo_add_tests folder)
    cmake_parse_arguments(ARG "" "" "USES" ${ARGN})
    cmake_path(GET folder FILENAME name)
    tavo_sources_of(${folder} sources)
    add_executable(${name}_tests ${sources})
    target_link_libraries(${name}_tests PRIVATE ${ARG_USES} test_support GTest::gmock_main)
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
