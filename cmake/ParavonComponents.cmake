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

paravon_component(common_resources
    DIRS common/resources
    DEPS common_base ZLIB::ZLIB)

paravon_component(common_modularity
    DIRS common/modularity
    DEPS common_base Threads::Threads)

# OpenCV's worker-pool setting, apart from common_base so only OpenCV users link OpenCV.
paravon_component(common_opencv_threads
    DIRS common/system/opencv_threads
    DEPS common_base opencv_core)
