# The fuzz build (KELVOR_FUZZ): everything is compiled for libFuzzer's
# coverage with AddressSanitizer and UndefinedBehaviorSanitizer, so a fault in
# the core or the simulator shows where it happens; only the fuzz targets link
# libFuzzer itself (kelvor_add_fuzzer in fuzz/CMakeLists.txt). Qt's own
# assertions stay on (a Debug build): an index out of range in a QList or a
# QStringView is a crash, not a silent read.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "The fuzz build needs clang (libFuzzer comes with it): "
                      "configure with -DCMAKE_CXX_COMPILER=clang++, or run scripts/fuzz.")
endif()

# clang does not know g++'s -Wshadow=local; its own closest warning instead.
get_target_property(kelvor_fuzz_warnings kelvor_options INTERFACE_COMPILE_OPTIONS)
list(REMOVE_ITEM kelvor_fuzz_warnings -Wshadow=local)
list(APPEND kelvor_fuzz_warnings -Wshadow-uncaptured-local)
set_target_properties(kelvor_options PROPERTIES INTERFACE_COMPILE_OPTIONS "${kelvor_fuzz_warnings}")

target_compile_options(kelvor_options INTERFACE
  -O1 -g -fno-omit-frame-pointer
  -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
target_link_options(kelvor_options INTERFACE -fsanitize=address,undefined)
