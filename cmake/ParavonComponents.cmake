# The library components, one target each. Folders follow the layout in README.md.
# Subsystems that call each other share one target (logging/paths/strings in common_base).

paravon_component(common_base
    DIRS common/log common/fs common/system common/strings common/type common/async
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
    DEPS common_base common_container paravon_rapidjson)

# Raw images in the result JSON and the records that embed them: they encode and decode through the
# imaging library, digest inputs and reach the module bus, so they sit above the JSON layer.
paravon_component(common_container_json_images
    DIRS common/container/json/images
    DEPS common_base common_container common_container_json imaging crypto_provider common_modularity
         PkgConfig::JSONCPP paravon_rapidjson)

paravon_component(common_resources
    DIRS common/resources
    DEPS common_base common_container common_container_json common_modularity ZLIB::ZLIB PkgConfig::JSONCPP
         paravon_rapidjson)

paravon_component(common_modularity
    DIRS common/modularity
    DEPS common_base common_container fmt::fmt Boost::boost Threads::Threads)

# OpenCV's worker-pool setting, apart from common_base so only OpenCV users link OpenCV.
paravon_component(common_opencv_threads
    DIRS common/system/opencv_threads
    DEPS common_base fmt::fmt opencv_core)

# The service core: configuration, sockets, result files and the request dispatcher. The program's
# entry (paravon_app.cpp) is linked with the vendor-library adapters, which come in their own files.
paravon_component(paravon_service
    DIRS DeviceService DeviceService/ipc
    EXCLUDE DeviceService/paravon_app.cpp
    DEPS common_base common_container common_container_json paravon_easylogging paravon_rapidjson PkgConfig::NANOMSG
         Threads::Threads)
# The program's entry is compiled here so it stays in step with the service; the program itself is
# linked together with the adapters.
if(TARGET paravon_service)
    add_library(paravon_app_entry OBJECT DeviceService/paravon_app.cpp)
    target_link_libraries(paravon_app_entry PRIVATE paravon_service)
endif()

# Result-list helpers: lookups by type and page, pages, typed payload access.
paravon_component(rclhelp
    DIRS rclhelp
    DEPS common_container PkgConfig::JSONCPP)

# The lowest layer of the older field and result model, below the image analysis that calls it:
# result-container wrappers, relative rectangles, expert check results and the older module loader.
paravon_component(legacy_core
    DIRS legacy/core
    DEPS common_base common_container PkgConfig::JSONCPP opencv_core ${CMAKE_DL_LIBS})
if(TARGET legacy_core)
    # Nothing names the process-wide module loader, yet it is to exist from before main in every
    # program that links this layer: keep its object file in the link.
    target_link_options(legacy_core INTERFACE "LINKER:--undefined=_ZN9DllLoader11m_DllLoaderE")
endif()

# Raw images as OpenCV matrices (views and copies), apart from common_container so only matrix users
# link OpenCV, and apart from the rectangle utilities of their folder, which stand on the image
# analysis that builds on these.
paravon_component(common_container_mat
    FILES common/container/cv/raw_image_mat.cpp common/container/cv/raw_image_mat.h
    DEPS common_container opencv_core)

# Rectangles as text, apart from the field transforms of their folder, which stand on the legacy
# model: the image analysis below it reads rectangle settings.
paravon_component(common_strings_rect
    FILES common/strings/transform/string_transform.cpp common/strings/transform/string_transform.h
    DEPS common_container opencv_core)

# Image analysis over OpenCV matrices, and the older image views and raw-image containers.
paravon_component(imageanalysis
    DIRS imageanalysis
    DEPS common_container common_container_mat common_strings_rect legacy_core rclhelp opencv_core opencv_imgproc
         opencv_calib3d opencv_imgcodecs PkgConfig::JSONCPP)

# Rectangle utilities over raw images and result lists.
paravon_component(common_container_cv
    DIRS common/container/cv
    EXCLUDE common/container/cv/raw_image_mat.cpp
    DEPS common_container common_container_mat imageanalysis opencv_core PkgConfig::JSONCPP)

# Field and language names from the resource tables, and field lookups.
paravon_component(common_container_fields
    DIRS common/container/fields
    DEPS common_base common_container common_container_cv rclhelp common_resources PkgConfig::JSONCPP)

# Image codecs, the block registry and the raw-buffer operations (OpenCV does the pixel work).
paravon_component(imaging
    DIRS imaging
    DEPS common_container common_container_cv common_container_mat imageanalysis common_base common_modularity rclhelp
         opencv_core opencv_imgproc PNG::PNG PkgConfig::LIBWEBP JPEG::JPEG PkgConfig::LIBTIFF GIF::GIF PkgConfig::OPENJP2
         PkgConfig::JSONCPP fmt::fmt ZLIB::ZLIB)

# Case, character classes and transliteration by language, over the language resource tables.
paravon_component(common_strings_language
    DIRS common/strings/language
    DEPS common_base common_container common_resources common_container_fields PkgConfig::JSONCPP)

# The older field and result model: wrappers over the recognition library's packed records.
paravon_component(legacy
    DIRS legacy
    DEPS legacy_core common_container common_container_fields common_container_mat imageanalysis opencv_core)

# Text transforms over rectangles and recognised text fields.
paravon_component(common_strings_transform
    DIRS common/strings/transform
    EXCLUDE common/strings/transform/string_transform.cpp
    DEPS common_base common_container common_strings_rect common_strings_language legacy opencv_core)

# Check results and the status record, and the chip's final status read from the RFID library's
# session record (the reprocessing checks go over the module bus).
paravon_component(common_processing
    DIRS common/processing
    DEPS common_container common_modularity PkgConfig::JSONCPP)
