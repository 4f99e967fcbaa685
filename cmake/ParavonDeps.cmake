# Third-party libraries, all from Debian packages (scripts/install-deps.sh).
# Each is found once here and exposed as an imported target.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(fmt REQUIRED)
find_package(Boost 1.74 REQUIRED)

pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(NANOMSG REQUIRED IMPORTED_TARGET nanomsg)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(LIBWEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(GIF REQUIRED)
set(PARAVON_OPENCV_MODULES core imgproc imgcodecs calib3d features2d flann)
find_package(OpenCV QUIET COMPONENTS ${PARAVON_OPENCV_MODULES})
if(NOT OpenCV_FOUND)
    # Debian's per-module OpenCV -dev packages carry the headers and libraries but not
    # OpenCVConfig.cmake, which only comes with the libopencv-dev meta package (every module).
    # Import the modules we use under the names OpenCVConfig.cmake would give them.
    find_path(OpenCV_INCLUDE_DIRS opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
    set(OpenCV_LIBS "")
    foreach(module IN LISTS PARAVON_OPENCV_MODULES)
        find_library(OpenCV_${module}_LIBRARY opencv_${module} REQUIRED)
        add_library(opencv_${module} SHARED IMPORTED)
        set_target_properties(opencv_${module} PROPERTIES
            IMPORTED_LOCATION "${OpenCV_${module}_LIBRARY}"
            INTERFACE_INCLUDE_DIRECTORIES "${OpenCV_INCLUDE_DIRS}")
        list(APPEND OpenCV_LIBS opencv_${module})
    endforeach()
    set(OpenCV_FOUND TRUE)
endif()

# Header-only libraries: plain include paths.
find_path(UTFCPP_INCLUDE_DIR utf8.h PATH_SUFFIXES utf8cpp REQUIRED)
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
find_path(RAPIDXML_INCLUDE_DIR rapidxml/rapidxml.hpp REQUIRED)
find_path(NLOHMANN_INCLUDE_DIR nlohmann/json.hpp REQUIRED)
find_path(EASYLOGGINGPP_INCLUDE_DIR easylogging++.h REQUIRED)

add_library(paravon_utfcpp INTERFACE)
target_include_directories(paravon_utfcpp SYSTEM INTERFACE ${UTFCPP_INCLUDE_DIR})
add_library(paravon_rapidjson INTERFACE)
target_include_directories(paravon_rapidjson SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIR})
add_library(paravon_rapidxml INTERFACE)
target_include_directories(paravon_rapidxml SYSTEM INTERFACE ${RAPIDXML_INCLUDE_DIR})
add_library(paravon_nlohmann INTERFACE)
target_include_directories(paravon_nlohmann SYSTEM INTERFACE ${NLOHMANN_INCLUDE_DIR})

# Node-API headers for the addon.
find_path(NODE_API_INCLUDE_DIR node_api.h PATHS /usr/include/node NO_DEFAULT_PATH)

# easylogging++ ships its implementation as a source file next to the header. It is compiled once,
# here, and every user links this target, so all of them see the same ELPP_ switches: thread-safe
# logging, and no default log file in the working folder (a logging configuration names one).
find_file(EASYLOGGINGPP_SOURCE easylogging++.cc PATHS ${EASYLOGGINGPP_INCLUDE_DIR} NO_DEFAULT_PATH REQUIRED)
add_library(paravon_easylogging STATIC ${EASYLOGGINGPP_SOURCE})
target_compile_definitions(paravon_easylogging
    PUBLIC ELPP_THREAD_SAFE ELPP_NO_DEFAULT_LOG_FILE
    PRIVATE AUTO_INITIALIZE_EASYLOGGINGPP)
target_compile_options(paravon_easylogging PRIVATE -w)
target_link_libraries(paravon_easylogging PUBLIC Threads::Threads)
