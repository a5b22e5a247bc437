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

# The image libraries, which only the sources of core/images include.
find_package(PNG REQUIRED)
find_package(TIFF REQUIRED)
find_package(JPEG REQUIRED)
find_path(OPENJPEG_INCLUDE_DIR openjpeg.h PATH_SUFFIXES openjpeg-2.5 REQUIRED)
find_library(OPENJPEG_LIBRARY openjp2 REQUIRED)
add_library(OpenJPEG::openjp2 INTERFACE IMPORTED)
target_include_directories(OpenJPEG::openjp2 INTERFACE ${OPENJPEG_INCLUDE_DIR})
target_link_libraries(OpenJPEG::openjp2 INTERFACE ${OPENJPEG_LIBRARY})
# Found by hand for the reason Imath is.
find_path(OPENEXR_INCLUDE_DIR ImfRgbaFile.h PATH_SUFFIXES OpenEXR REQUIRED)
find_path(IMATH_INCLUDE_DIR half.h PATH_SUFFIXES Imath REQUIRED)
find_library(OPENEXR_LIBRARY NAMES OpenEXR OpenEXR-3_1 REQUIRED)
find_library(IEX_LIBRARY NAMES Iex Iex-3_1 REQUIRED)
add_library(OpenEXR::OpenEXR INTERFACE IMPORTED)
target_include_directories(OpenEXR::OpenEXR INTERFACE ${OPENEXR_INCLUDE_DIR} ${IMATH_INCLUDE_DIR})
target_link_libraries(OpenEXR::OpenEXR INTERFACE ${OPENEXR_LIBRARY} ${IEX_LIBRARY} ${IMATH_LIBRARY})
