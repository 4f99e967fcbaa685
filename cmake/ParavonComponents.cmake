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
    EXCLUDE common/container/json/bounded_parse.cpp
    DEPS common_base common_container common_json_bounded_parse paravon_rapidjson)

# The depth-limited parse of JSON from outside, on RapidJSON alone: the log rule below and the
# addon (which compiles it in) use it without the rest of the JSON layer.
paravon_component(common_json_bounded_parse
    FILES common/container/json/bounded_parse.cpp common/container/json/bounded_parse.h
    DEPS paravon_rapidjson)

# Raw images in the result JSON and the records that embed them: they encode and decode through the
# imaging library, digest inputs and reach the module bus, so they sit above the JSON layer.
paravon_component(common_container_json_images
    DIRS common/container/json/images
    DEPS common_base common_container common_container_json imaging crypto_provider common_modularity
         common_resources common_container_fields PkgConfig::JSONCPP paravon_rapidjson)

# Document format codes and their physical sizes, calendar conversions and date formats, the
# geometry and kind of the machine-readable zone, the seal tests on barcode bytes and the
# bank-card text parser.
paravon_component(common_document
    DIRS common/document
    DEPS common_base common_container rclhelp opencv_core opencv_imgproc Boost::boost PkgConfig::JSONCPP)

paravon_component(common_resources
    DIRS common/resources
    DEPS common_base common_container common_container_json common_modularity common_document ZLIB::ZLIB
         PkgConfig::JSONCPP paravon_rapidjson)

paravon_component(common_modularity
    DIRS common/modularity
    DEPS common_base common_container fmt::fmt Boost::boost Threads::Threads)

# OpenCV's worker-pool setting, apart from common_base so only OpenCV users link OpenCV.
paravon_component(common_opencv_threads
    DIRS common/system/opencv_threads
    DEPS common_base fmt::fmt opencv_core)

# What log lines show of requests, replies and notifications: the one-line form of texts from
# outside, the walk that writes a request's members by the log rule, and the table of that rule
# (the log column of the commands and settings). Shared by the service and the addon, whose module
# compiles these files as well.
paravon_component(paravon_log_text
    FILES DeviceService/ipc/log_text.cpp DeviceService/ipc/log_text.h
          DeviceService/paravon_log_text.cpp DeviceService/paravon_log_text.h
          DeviceService/paravon_log_table.cpp DeviceService/paravon_log_table.h
    DEPS common_json_bounded_parse paravon_rapidjson)

# The retry of a nanomsg send or receive that a signal interrupts, shared by the service's and the
# addon's socket wrappers (a header only).
paravon_component(paravon_nn_retry
    FILES DeviceService/ipc/nn_retry.h
    DEPS PkgConfig::NANOMSG)

# The service core: configuration, sockets, result files and the request dispatcher, which decodes the
# client's image files. The program's entry (paravon_app.cpp) is linked with the vendor-library
# adapters, which come in their own files.
paravon_component(paravon_service
    DIRS DeviceService DeviceService/ipc
    EXCLUDE DeviceService/paravon_app.cpp DeviceService/paravon_rfid.cpp DeviceService/paravon_rfid_device.cpp
            DeviceService/paravon_rfid_readings.cpp DeviceService/paravon_rfid_results.cpp
            DeviceService/paravon_rfid_stores.cpp DeviceService/paravon_optical.cpp
            DeviceService/paravon_optical_device.cpp DeviceService/paravon_optical_settings.cpp
            DeviceService/paravon_optical_results.cpp DeviceService/paravon_optical_access.cpp
            DeviceService/paravon_optical_processing.cpp DeviceService/quorvex_sdk_helper.cpp
            DeviceService/ipc/log_text.cpp DeviceService/paravon_log_text.cpp DeviceService/paravon_log_table.cpp
    DEPS common_base common_container common_container_json common_json_bounded_parse dll_helper imaging
         paravon_easylogging paravon_log_text paravon_nn_retry paravon_rapidjson PkgConfig::NANOMSG
         Threads::Threads)

# The addon's two IPC sockets and its request queue on their own, for their tests; the addon module
# (addon/CMakeLists.txt) compiles the same files together with its Node-API entry points.
paravon_component(paravon_addon_ipc
    FILES addon/include/nn.h addon/src/ipc_endpoint.cpp addon/src/ipc_endpoint.h addon/src/ipc_log_text.cpp
          addon/src/ipc_log_text.h addon/src/ipc_pull_socket.cpp addon/src/ipc_pull_socket.h
          addon/src/ipc_receive_wait.cpp addon/src/ipc_receive_wait.h
          addon/src/ipc_request_socket.cpp addon/src/ipc_request_socket.h
          addon/src/request_queue.cpp addon/src/request_queue.h
    DEPS common_json_bounded_parse paravon_easylogging paravon_log_text paravon_nn_retry paravon_rapidjson
         PkgConfig::NANOMSG Threads::Threads)

# The optical adapter over the run-time loaded recognition library. Apart from the service core so
# the core's tests can put recording adapters in its place.
paravon_component(paravon_optical
    FILES DeviceService/paravon_optical.cpp DeviceService/paravon_optical_device.cpp
          DeviceService/paravon_optical_settings.cpp DeviceService/paravon_optical_results.cpp
          DeviceService/paravon_optical_access.cpp DeviceService/paravon_optical_processing.cpp
          DeviceService/quorvex_sdk_helper.cpp
    DEPS paravon_service dll_helper common_container common_container_fields common_container_json_images
         PkgConfig::JSONCPP paravon_easylogging Threads::Threads)

# The RFID adapter: the chip-reading library loaded at run time, its task thread and notifications.
paravon_component(paravon_rfid
    FILES DeviceService/paravon_rfid.cpp DeviceService/paravon_rfid_device.cpp
          DeviceService/paravon_rfid_readings.cpp DeviceService/paravon_rfid_results.cpp
          DeviceService/paravon_rfid_stores.cpp
    DEPS paravon_service dll_helper common_base common_container common_container_fields imaging paravon_easylogging
         paravon_rapidjson PkgConfig::TINYXML2 Threads::Threads)

# Result-list helpers: lookups by type and page, pages, typed payload access, image quality
# results (whose handwriting check goes over the module bus) and main-document information.
paravon_component(rclhelp
    DIRS rclhelp
    DEPS common_base common_container common_modularity fmt::fmt PkgConfig::JSONCPP)

# Seals and chip data in result lists: the barcode seal tests per holder, the seal and session
# records among the chip's binary data, data files and certificate details. Apart from the list
# helpers because it stands on the seal tests of common_document, which stands on those helpers.
paravon_component(rclhelp_chip
    DIRS rclhelp/chip
    DEPS rclhelp common_document common_container common_container_json common_base PkgConfig::JSONCPP)

# Document descriptions found in result holders or read by document id, apart from the list helpers
# because they ask the resource lookup and read the older model's document record, which stand above
# them.
paravon_component(rclhelp_docdesc
    DIRS rclhelp/docdesc
    DEPS rclhelp common_container common_document common_resources legacy opencv_core PkgConfig::JSONCPP)

# Merging authenticity and graphics results, the display order of authenticity checks and the
# authenticity pattern files: they stand on the description readers, the field lookups and the older
# model's check-result rule.
paravon_component(rclhelp_authenticity
    DIRS rclhelp/authenticity
    DEPS rclhelp rclhelp_docdesc legacy common_base common_container common_container_cv common_container_fields common_resources
         PkgConfig::JSONCPP)

# Page ordering and renumbering of result holders: it asks the descriptions whether a page is the
# main document and the machine-readable zone on which page it usually lies, so it sits above the
# description readers and common_document.
paravon_component(rclhelp_page
    DIRS rclhelp/page
    DEPS rclhelp rclhelp_docdesc common_container common_document common_base PkgConfig::JSONCPP)

# The lowest layer of the older field and result model, below the image analysis that calls it:
# result-container wrappers, relative rectangles, expert check results and the older module loader.
paravon_component(legacy_core
    DIRS legacy/core
    DEPS common_base common_container PkgConfig::JSONCPP opencv_core ${CMAKE_DL_LIBS})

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
if(TARGET imageanalysis)
    # Nothing names the stopwatch table or the process-wide module loader (both defined in
    # process_timers.cpp), yet they are to exist from before main in every program that links the
    # image analysis: keep their object file in the link.
    target_link_options(imageanalysis INTERFACE "LINKER:--undefined=_ZN11ProcessTimer5m_objE"
                        "LINKER:--undefined=_ZN9DllLoader11m_DllLoaderE")
endif()

# Rectangle utilities over raw images and result lists.
paravon_component(common_container_cv
    DIRS common/container/cv
    EXCLUDE common/container/cv/raw_image_mat.cpp
    DEPS common_container common_container_mat imageanalysis opencv_core PkgConfig::JSONCPP)

# Field and language names from the resource tables, and field lookups.
paravon_component(common_container_fields
    DIRS common/container/fields
    DEPS common_base common_container common_container_cv rclhelp common_resources PkgConfig::JSONCPP)

# Our own kit for the FBI WSQ fingerprint format: plain C++ with a C interface, no dependencies.
paravon_component(wsq_kit
    DIRS imaging/wsq)

# Image codecs, the block registry and the raw-buffer operations (OpenCV does the pixel work).
paravon_component(imaging
    DIRS imaging
    DEPS common_container common_container_cv common_container_mat imageanalysis common_base common_modularity rclhelp
         opencv_core opencv_imgproc PNG::PNG PkgConfig::LIBWEBP JPEG::JPEG PkgConfig::LIBTIFF GIF::GIF PkgConfig::OPENJP2
         PkgConfig::JSONCPP fmt::fmt ZLIB::ZLIB wsq_kit)

# Turning result records and page images upright: it stands on the imaging library's bitmap turns
# and on the result-list helpers, so it sits above both.
paravon_component(common_container_rotation
    DIRS common/container/rotation
    DEPS common_base common_container rclhelp rclhelp_docdesc imaging)

# Page-image helpers of the result model: de-personalisation of page images by rules, the Images
# result and the joined two-page image (JPEG through the imaging library).
paravon_component(common_container_pages
    DIRS common/container/pages
    DEPS common_base common_container common_container_json common_container_mat common_container_fields rclhelp
         imaging opencv_core opencv_imgproc PkgConfig::JSONCPP paravon_rapidjson)

# Case, character classes and transliteration by language, over the language resource tables.
paravon_component(common_strings_language
    DIRS common/strings/language
    DEPS common_base common_container common_resources common_container_fields PkgConfig::JSONCPP)

# The older field and result model: wrappers over the recognition library's packed records.
paravon_component(legacy
    DIRS legacy
    DEPS legacy_core common_base common_container common_container_fields common_container_mat
         common_strings_language imageanalysis opencv_core PkgConfig::JSONCPP)

# The identity-card chip block parser: it builds its results with the older text and graphic
# wrappers, which stand above common_document.
paravon_component(common_document_chip
    DIRS common/document/chip
    DEPS legacy common_container common_container_fields common_base)

# Dates read out of recognised text by field masks: stands on the older field model's sub-field
# catalogue, so it sits above both common_document and legacy.
paravon_component(common_document_date_parse
    DIRS common/document/date_parse
    DEPS common_document legacy common_base)

# Text transforms over rectangles and recognised text fields.
paravon_component(common_strings_transform
    DIRS common/strings/transform
    EXCLUDE common/strings/transform/string_transform.cpp
    DEPS common_base common_container common_strings_rect common_strings_language legacy opencv_core)

# The processing-request model (option names, request names, the parameter holder, the
# authenticity switches), check results and the status record, the chip's final status read from
# the RFID library's session record (the reprocessing checks go over the module bus), the
# authenticity check names, and the document-signer certificates from the storage module or the chip.
paravon_component(common_processing
    DIRS common/processing
    DEPS common_base common_container common_container_json common_modularity rclhelp paravon_rapidjson
         PkgConfig::JSONCPP)

# The verdicts on a processed document read from its result list: the optical judgements, the chip
# details, the portrait and stop-list lookups and the final rules. Apart from the processing core
# because they read seals, chip data, descriptions, date kinds and field lookups of the analysis
# helpers.
paravon_component(common_processing_status
    DIRS common/processing/status
    DEPS common_processing common_container common_container_fields common_document rclhelp rclhelp_chip
         rclhelp_docdesc rclhelp_document common_base)

# Geometry and single result containers to and from nlohmann/json, and XML/JSON text conversion
# (RapidXML, RapidJSON, Boost property trees); apart from the processing core so only these files
# compile the heavy header-only libraries and link the imaging library.
paravon_component(common_processing_convert
    DIRS common/processing/convert
    DEPS common_base common_container imaging opencv_core paravon_nlohmann paravon_rapidjson paravon_rapidxml
         Boost::boost)

# The XML result writer: it encodes images through the imaging library, so it sits above it, apart
# from the status record and chip status that imaging-free users link.
paravon_component(common_processing_xml
    DIRS common/processing/xml
    DEPS common_base common_container common_processing imaging PkgConfig::TINYXML2 fmt::fmt opencv_core)

# The run-time loader of the vendor libraries: opening by configured name, symbol binding, the library
# registries and the second, result-code loader family.
paravon_component(dll_helper
    DIRS dll_helper
    DEPS common_base common_modularity fmt::fmt Boost::boost ${CMAKE_DL_LIBS})

# Stand-in for the closed recognition library, for running the service and its tests without the
# vendor part: libOrlith40.so with the library's eight entry points and nothing else exported, driven
# by a fixture file. A second build lacks the graphic-field lookup, for the missing-entry-point path.
# It is no component: it writes its results' XML and JSON forms with the project's XML writer and
# result JSON codec and joins two-page documents with its page joining, as the real library uses the
# shared library; the version scripts keep all of that inside it.
file(GLOB ORLITH_STANDIN_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/standin/orlith/*.cpp")
foreach(variant orlith_standin orlith_standin_partial)
    add_library(${variant} SHARED ${ORLITH_STANDIN_SOURCES})
    target_include_directories(${variant} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${variant} PRIVATE common_processing_xml common_container_json_images
        common_container_pages paravon_rapidjson JPEG::JPEG PkgConfig::LIBTIFF Threads::Threads)
    set_target_properties(${variant} PROPERTIES
        OUTPUT_NAME Orlith40 NO_SONAME ON
        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
        LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/standin/${variant}")
endforeach()
target_link_options(orlith_standin PRIVATE
    "LINKER:--version-script=${PROJECT_SOURCE_DIR}/standin/orlith/orlith_standin.map")
target_link_options(orlith_standin_partial PRIVATE
    "LINKER:--version-script=${PROJECT_SOURCE_DIR}/standin/orlith/orlith_standin_partial.map")
target_compile_definitions(orlith_standin_partial PRIVATE ORLITH_STANDIN_WITHOUT_LIST_LOOKUP)
# A changed export list relinks the library as a changed source does.
set_property(TARGET orlith_standin APPEND PROPERTY LINK_DEPENDS
    "${PROJECT_SOURCE_DIR}/standin/orlith/orlith_standin.map")
set_property(TARGET orlith_standin_partial APPEND PROPERTY LINK_DEPENDS
    "${PROJECT_SOURCE_DIR}/standin/orlith/orlith_standin_partial.map")
# Stand-in for the closed RFID chip-reading library: libRFID.so with the library's seven entry points
# and its test hooks (standin_notify, standin_hold_cancels, standin_cancels_held,
# standin_finish_reading), driven by a fixture file.
add_library(rfid_standin SHARED standin/rfid/rfid_standin.cpp)
target_include_directories(rfid_standin PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(rfid_standin PRIVATE paravon_rapidjson Threads::Threads)
set_target_properties(rfid_standin PROPERTIES
    OUTPUT_NAME RFID NO_SONAME ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/standin/rfid_standin")
target_link_options(rfid_standin PRIVATE
    "LINKER:--version-script=${PROJECT_SOURCE_DIR}/standin/rfid/rfid_standin.map")
set_property(TARGET rfid_standin APPEND PROPERTY LINK_DEPENDS "${PROJECT_SOURCE_DIR}/standin/rfid/rfid_standin.map")
# A first check of an RFID library build: opens it by path, reads once and exports the session.
add_executable(rfid_standin_smoke standin/rfid/smoke/rfid_smoke.c)
target_link_libraries(rfid_standin_smoke PRIVATE ${CMAKE_DL_LIBS})

# A first check of a recognition library build: opens it by path and prints its callbacks.
add_executable(orlith_standin_smoke standin/orlith/smoke/orlith_smoke.c)
target_link_libraries(orlith_standin_smoke PRIVATE ${CMAKE_DL_LIBS})

# Document analysis over result lists: document positions and their geometry, the document format
# of a result and the page images fitted to it, derived page images, layer shifts and document
# hints, and the document's size and resolution from its position. It resizes and decodes images
# and reads document descriptions, so it sits above the imaging library, the JSON image reader and
# the description readers.
paravon_component(rclhelp_document
    DIRS rclhelp/document
    DEPS rclhelp rclhelp_docdesc common_container common_container_mat common_container_cv common_container_json
         common_container_json_images common_document common_resources imageanalysis imaging opencv_core
         opencv_imgproc PkgConfig::JSONCPP paravon_rapidjson)

# Results written as LabelMe annotation objects and document outlines read back from them; it
# reads document positions and MRZ text fields, so it sits above both.
paravon_component(rclhelp_labelme
    DIRS rclhelp/labelme
    DEPS rclhelp rclhelp_document common_container common_container_fields common_container_cv opencv_core
         opencv_imgproc PkgConfig::JSONCPP)

# Corrections and checks of the page images of a holder: white margins, test distortions, test
# objects, UV pages, device-specific preprocessing, colour normalisation and the text requests to
# the module bus. They crop through the imaging library and add images through the document
# analysis, so they sit above both.
paravon_component(imageanalysis_pages
    DIRS imageanalysis/pages
    DEPS imageanalysis imaging rclhelp rclhelp_document common_container common_container_mat common_container_cv
         common_modularity common_base opencv_core opencv_imgproc PkgConfig::JSONCPP fmt::fmt)

# What a description says about one recognised document: the conflicting id that fits its date of
# issue and its portrait and barcode fields placed in the page image. It parses dates by field
# masks and moves fields by layer shifts, so it sits above both.
paravon_component(rclhelp_docfields
    DIRS rclhelp/docfields
    DEPS rclhelp rclhelp_docdesc rclhelp_document common_document common_document_date_parse common_container
         common_container_fields common_resources common_base common_strings_rect legacy legacy_core
         imageanalysis opencv_core PkgConfig::JSONCPP)

# Guidance animation codes from a document's description or its read results: above the description
# readers, field placement and page ordering.
paravon_component(common_document_animation
    DIRS common/document/animation
    DEPS common_document rclhelp rclhelp_docdesc rclhelp_docfields rclhelp_document rclhelp_page common_container
         common_resources PkgConfig::JSONCPP)

# The face-service data gathered from a holder of results and the service's answers read back into
# one: they read page descriptions, merge authenticity results, convert JSON to XML and encode
# through the imaging library, so they sit above the JSON codec and the result-list helpers.
paravon_component(common_container_face_service
    DIRS common/container/json/images/face_service
    DEPS common_container_json_images common_container common_container_mat common_base common_processing_convert
         imaging rclhelp rclhelp_docdesc rclhelp_authenticity opencv_core PkgConfig::JSONCPP)

# The service program: the service core and both adapters compiled together with its entry (the
# core and the adapters call each other). Without the RFID adapter in the tree the program is built
# without it and runs as after a failed RFID start.
if(TARGET paravon_service AND TARGET paravon_optical)
    set(PARAVON_APP_SOURCES DeviceService/paravon_app.cpp)
    set(PARAVON_APP_DEPS)
    set(PARAVON_APP_PARTS paravon_service paravon_optical)
    if(TARGET paravon_rfid)
        list(APPEND PARAVON_APP_PARTS paravon_rfid)
    endif()
    foreach(part IN LISTS PARAVON_APP_PARTS)
        get_target_property(part_sources ${part} SOURCES)
        get_target_property(part_deps ${part} LINK_LIBRARIES)
        list(APPEND PARAVON_APP_SOURCES ${part_sources})
        list(APPEND PARAVON_APP_DEPS ${part_deps})
    endforeach()
    list(REMOVE_ITEM PARAVON_APP_DEPS ${PARAVON_APP_PARTS})
    list(REMOVE_DUPLICATES PARAVON_APP_DEPS)
    add_executable(paravon_app ${PARAVON_APP_SOURCES})
    target_include_directories(paravon_app PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(paravon_app PRIVATE ${PARAVON_APP_DEPS})
    if(NOT TARGET paravon_rfid)
        target_compile_definitions(paravon_app PRIVATE PARAVON_WITHOUT_RFID_ADAPTER)
    endif()
endif()

# The program that writes and checks the client reference's tables (docs/client-reference.md) from
# the dispatcher as the service builds it: its command table, its property tables and the
# notification texts. A program above the service like paravon_app, linked with the same parts.
if(TARGET paravon_service AND TARGET paravon_optical AND TARGET paravon_rfid)
    add_executable(paravon_reference DeviceService/reference/paravon_reference.cpp
        DeviceService/reference/reference_document.cpp DeviceService/reference/reference_tables.cpp)
    target_include_directories(paravon_reference PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(paravon_reference PRIVATE paravon_service paravon_optical paravon_rfid
        paravon_easylogging)
endif()
