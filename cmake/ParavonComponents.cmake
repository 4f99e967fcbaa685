# The library components, one target each. Folders follow the layout in README.md.
# Subsystems that call each other share one target (logging/paths/strings in common_base).

paravon_component(common_base
    DIRS common/log common/fs common/system common/strings
    DEPS fmt::fmt paravon_utfcpp PkgConfig::UUID ZLIB::ZLIB Boost::boost Threads::Threads)

paravon_component(crypto_provider
    DIRS crypto_provider
    DEPS common_base OpenSSL::Crypto)

paravon_component(common_container
    DIRS common/container
    DEPS common_base PkgConfig::JSONCPP)

# The text entry points of the result JSON codec, apart from common_container so only JSON readers
# compile RapidJSON.
paravon_component(common_container_json
    DIRS common/container/json
    DEPS common_container paravon_rapidjson)

paravon_component(common_resources
    DIRS common/resources
    DEPS common_base common_container common_container_json common_modularity ZLIB::ZLIB PkgConfig::JSONCPP
         paravon_rapidjson)

paravon_component(common_modularity
    DIRS common/modularity
    DEPS common_base Boost::boost Threads::Threads)

# OpenCV's worker-pool setting, apart from common_base so only OpenCV users link OpenCV.
paravon_component(common_opencv_threads
    DIRS common/system/opencv_threads
    DEPS common_base opencv_core)

# The service core: configuration, sockets, result files and the request dispatcher. The program's
# entry (paravon_app.cpp) is linked with the vendor-library adapters, which come in their own files.
paravon_component(paravon_service
    DIRS DeviceService DeviceService/ipc
    EXCLUDE DeviceService/paravon_app.cpp
    DEPS common_container paravon_easylogging paravon_rapidjson PkgConfig::NANOMSG Threads::Threads)
# The program's entry is compiled here so it stays in step with the service; the program itself is
# linked together with the adapters.
if(TARGET paravon_service)
    add_library(paravon_app_entry OBJECT DeviceService/paravon_app.cpp)
    target_link_libraries(paravon_app_entry PRIVATE paravon_service)
endif()

# Result-list helpers: lookups by type and page, pages, typed payload access.
paravon_component(rclhelp
    DIRS rclhelp
    DEPS common_container)

# Image analysis over OpenCV matrices.
paravon_component(imageanalysis
    DIRS imageanalysis
    DEPS common_container opencv_core)

# Raw images as OpenCV matrices, apart from common_container so only matrix users link OpenCV.
paravon_component(common_container_cv
    DIRS common/container/cv
    DEPS common_container imageanalysis opencv_core)

# Field and language names from the resource tables, and field lookups.
paravon_component(common_container_fields
    DIRS common/container/fields
    DEPS common_container common_container_cv rclhelp common_resources)

# Our own kit for the FBI WSQ fingerprint format: plain C++ with a C interface, no dependencies.
paravon_component(wsq_kit
    DIRS imaging/wsq)

# Image codecs, the block registry and the raw-buffer operations (OpenCV does the pixel work).
paravon_component(imaging
    DIRS imaging
    DEPS common_container common_container_cv imageanalysis common_base common_modularity rclhelp opencv_core
         opencv_imgproc PNG::PNG PkgConfig::LIBWEBP JPEG::JPEG PkgConfig::JSONCPP wsq_kit)

# Case, character classes and transliteration by language, over the language resource tables.
paravon_component(common_strings_language
    DIRS common/strings/language
    DEPS common_resources common_container_fields PkgConfig::JSONCPP)

# The older field and result model: wrappers over the recognition library's packed records.
paravon_component(legacy
    DIRS legacy
    DEPS common_container_fields)

# Text transforms over rectangles and recognised text fields.
paravon_component(common_strings_transform
    DIRS common/strings/transform
    DEPS common_strings_language legacy opencv_core)
