# sherpa-onnx's C library and the ONNX Runtime it needs, which the speaker helper veltrino-diarize
# calls, taken from the npm package sherpa-onnx-linux-x64 (prebuilt, RPATH $ORIGIN, old glibc)
# and placed in ${VELTRINO_BIN_DIR} beside the helper.
#
# Included from the top-level CMakeLists.txt. The same file also runs as a script
# (cmake -DSO_CONFIG=<file> -P sherpa-onnx.cmake) for the sherpa_onnx_libs target: it fetches the
# package once into a cache folder shared by the build trees of this checkout, checks npm's
# integrity, and copies the two libraries out.
#
# The version is pinned: the library has no header and the declarations in
# src/diarize/SherpaOnnxDiarization.h are those of this release.

if(CMAKE_SCRIPT_MODE_FILE)
    cmake_minimum_required(VERSION 3.25)
    include("${SO_CONFIG}")
    file(MAKE_DIRECTORY "${SO_CACHE}/downloads")
    file(LOCK "${SO_CACHE}/.sherpa-onnx.lock" GUARD PROCESS TIMEOUT 600 RESULT_VARIABLE locked)
    if(NOT locked EQUAL 0)
        message(FATAL_ERROR "sherpa-onnx: could not lock ${SO_CACHE}/.sherpa-onnx.lock: ${locked}")
    endif()
    set(tarball "${SO_CACHE}/downloads/${SO_PACKAGE_FILE}")
    if(NOT EXISTS "${tarball}")
        message(STATUS "sherpa-onnx: fetching ${SO_PACKAGE} from the npm registry")
        execute_process(COMMAND "${SO_NPM}" pack "${SO_PACKAGE}" --silent --prefer-offline
                        WORKING_DIRECTORY "${SO_CACHE}/downloads"
                        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
        if(NOT rc EQUAL 0 OR NOT EXISTS "${tarball}")
            file(REMOVE "${tarball}")
            message(FATAL_ERROR "${err}\nsherpa-onnx: could not fetch ${SO_PACKAGE} with npm "
                                "(offline?). Put ${SO_PACKAGE_FILE} into ${SO_CACHE}/downloads by "
                                "hand, or configure with -DVELTRINO_DIARIZE=OFF")
        endif()
    endif()
    file(SHA512 "${tarball}" digest)
    if(NOT digest STREQUAL SO_PACKAGE_SHA512)
        file(RENAME "${tarball}" "${tarball}.rejected")
        message(FATAL_ERROR "sherpa-onnx: ${tarball} does not match the pinned integrity "
                            "${SO_PACKAGE_INTEGRITY} (set aside as ${SO_PACKAGE_FILE}.rejected)")
    endif()
    set(unpacked "${SO_CACHE}/unpacked.partial")
    file(REMOVE_RECURSE "${unpacked}")
    file(ARCHIVE_EXTRACT INPUT "${tarball}" DESTINATION "${unpacked}"
         PATTERNS "package/libsherpa-onnx-c-api.so" "package/libonnxruntime.so")
    file(LOCK "${SO_CACHE}/.sherpa-onnx.lock" RELEASE)
    file(MAKE_DIRECTORY "${SO_DESTINATION}")
    foreach(library libsherpa-onnx-c-api.so libonnxruntime.so)
        if(NOT EXISTS "${unpacked}/package/${library}")
            message(FATAL_ERROR "sherpa-onnx: ${tarball} holds no package/${library}")
        endif()
        file(COPY_FILE "${unpacked}/package/${library}" "${SO_DESTINATION}/${library}")
    endforeach()
    file(REMOVE_RECURSE "${unpacked}")
    return()
endif()

option(VELTRINO_DIARIZE "Build the speaker helper veltrino-diarize with sherpa-onnx beside it" ON)
if(NOT VELTRINO_DIARIZE)
    return()
endif()
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    message(STATUS "veltrino-diarize: sherpa-onnx-linux-x64 serves 64-bit x86 Linux only; "
                   "speaker labels are left out")
    set(VELTRINO_DIARIZE OFF)
    return()
endif()
set(VELTRINO_SHERPA_CACHE_DIR "${CMAKE_SOURCE_DIR}/build/_sherpa-onnx" CACHE PATH
    "Folder that keeps the fetched sherpa-onnx package for all build trees of this checkout")
find_program(VELTRINO_NPM npm)
if(NOT VELTRINO_NPM)
    message(FATAL_ERROR "veltrino-diarize: npm is needed to fetch sherpa-onnx (tools/deps.sh), or "
                        "configure with -DVELTRINO_DIARIZE=OFF")
endif()

# npm's integrity (sha512, base64) and the same digest in hex, which CMake can compute.
set(_so_package "sherpa-onnx-linux-x64@1.13.4")
set(_so_config "${CMAKE_BINARY_DIR}/sherpa-onnx-config.cmake")
file(CONFIGURE OUTPUT "${_so_config}" @ONLY CONTENT "# Written by third_party/sherpa-onnx.cmake.
set(SO_PACKAGE [=[${_so_package}]=])
set(SO_PACKAGE_FILE [=[sherpa-onnx-linux-x64-1.13.4.tgz]=])
set(SO_PACKAGE_INTEGRITY [=[sha512-WZh5NCkGPFHHpYSd78iN4OnmxQeSTGyt9uZskH+im/NFHQ7elQ7B0sLzCMeRpvJxiIKvd9C6WxIJ4hYaxClfsQ==]=])
set(SO_PACKAGE_SHA512 [=[5998793429063c51c7a5849defc88de0e9e6c507924c6cadf6e66c907fa29bf3451d0ede950ec1d2c2f308c791a6f2718882af77d0ba5b1209e2161ac4295fb1]=])
set(SO_NPM [=[${VELTRINO_NPM}]=])
set(SO_CACHE [=[${VELTRINO_SHERPA_CACHE_DIR}]=])
set(SO_DESTINATION [=[${VELTRINO_BIN_DIR}]=])
")
set(_so_libraries "${VELTRINO_BIN_DIR}/libsherpa-onnx-c-api.so" "${VELTRINO_BIN_DIR}/libonnxruntime.so")
add_custom_command(
    OUTPUT ${_so_libraries}
    COMMAND "${CMAKE_COMMAND}" -DSO_CONFIG=${_so_config} -P "${CMAKE_CURRENT_LIST_FILE}"
    DEPENDS "${_so_config}" "${CMAKE_CURRENT_LIST_FILE}"
    COMMENT "sherpa-onnx 1.13.4 libraries (npm ${_so_package})"
    VERBATIM)
add_custom_target(sherpa_onnx_libs DEPENDS ${_so_libraries})
add_library(sherpa_onnx_c_api SHARED IMPORTED GLOBAL)
set_target_properties(sherpa_onnx_c_api PROPERTIES
    IMPORTED_LOCATION "${VELTRINO_BIN_DIR}/libsherpa-onnx-c-api.so"
    IMPORTED_SONAME "libsherpa-onnx-c-api.so")
add_dependencies(sherpa_onnx_c_api sherpa_onnx_libs)
