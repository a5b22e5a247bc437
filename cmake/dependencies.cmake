# The Debian packages behind these are listed in scripts/packages.txt.
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(GTest REQUIRED)

find_package(TBB REQUIRED)
# Debian's CMake package for Imath complains unless its Python bindings are installed too, which nothing here needs.
find_library(IMATH_LIBRARY NAMES Imath Imath-3_1 REQUIRED)
find_library(OPENVDB_LIBRARY openvdb REQUIRED)
add_library(OpenVDB::openvdb INTERFACE IMPORTED)
target_link_libraries(OpenVDB::openvdb INTERFACE ${OPENVDB_LIBRARY} TBB::tbb ${IMATH_LIBRARY})
# A plug-in has a version script of its own, which hides as much.
target_link_options(OpenVDB::openvdb INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:LINKER:--version-script=${CMAKE_CURRENT_LIST_DIR}/openvdb.map>)

find_path(HDF5_INCLUDE_DIR hdf5.h PATH_SUFFIXES hdf5/serial REQUIRED)
find_library(HDF5_LIBRARY NAMES hdf5_serial hdf5 REQUIRED)
add_library(HDF5::serial INTERFACE IMPORTED)
target_include_directories(HDF5::serial INTERFACE ${HDF5_INCLUDE_DIR})
target_link_libraries(HDF5::serial INTERFACE ${HDF5_LIBRARY})
