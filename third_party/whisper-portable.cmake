# The package's build profile of whisper-cli: one build that runs on every x86-64 processor.
#
# The development trees build whisper-cli for the processor of the machine that builds them
# (GGML_NATIVE), statically, so the "whisper" folder can be moved. A package must run on any
# processor, so this profile builds ggml's processor backend once per instruction-set level
# (GGML_CPU_ALL_VARIANTS) as loadable backends (GGML_BACKEND_DL); whisper-cli loads the best one
# its processor supports when it starts. The Vulkan backend, when the GPU build is on, is a
# loadable backend too: without the system's Vulkan loader it is skipped and the processor runs.
# Loadable backends need shared libraries: libwhisper, libggml and libggml-base travel in the
# "whisper" folder beside whisper-cli, which finds them through its run path ($ORIGIN).
#
# Included by whisper.cmake, where _vw_options holds the development profile's options.

option(VELTRINO_WHISPER_PORTABLE
       "Build whisper-cli for any x86-64 processor with loadable backends (the package's profile)"
       OFF)

if(VELTRINO_WHISPER_PORTABLE)
    list(REMOVE_ITEM _vw_options -DGGML_NATIVE=ON -DBUILD_SHARED_LIBS=OFF)
    list(APPEND _vw_options
         -DGGML_NATIVE=OFF
         -DBUILD_SHARED_LIBS=ON
         -DGGML_BACKEND_DL=ON
         -DGGML_CPU_ALL_VARIANTS=ON
         -DCMAKE_BUILD_WITH_INSTALL_RPATH=ON
         "-DCMAKE_INSTALL_RPATH=\$ORIGIN")
    message(STATUS "whisper-cli: portable build (every x86-64 processor, loadable backends)")
endif()
