# Language level, warnings, sanitizers and output folders, for every target of the project.

set(ZVEC_SANITIZE "" CACHE STRING "Sanitizers to build with, as given to -fsanitize=")

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 99)
set(CMAKE_C_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_INSTALL_RPATH "$ORIGIN")

add_compile_options(-Wall -Wextra -Werror -Wno-missing-field-initializers -fno-semantic-interposition)
# A call into another library jumps through the caller's table of addresses, not through a stub of its own: a plain
# enqueue makes hundreds of them, into the platform's libraries and the C++ library.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  add_compile_options(-fno-plt)
endif()

if(ZVEC_SANITIZE)
  add_compile_options(-fsanitize=${ZVEC_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  # Clang puts the sanitizers' code into the program, and a C program needs their C++ part too, for the library.
  add_link_options(-fsanitize=${ZVEC_SANITIZE} $<$<LINK_LANG_AND_ID:C,Clang>:--driver-mode=g++>)
else()
  add_link_options(LINKER:--no-undefined)
endif()

find_package(Threads REQUIRED)

# The run-time starts in a load-time initialiser and stops in an exit handler, with its workers alive until then. A
# static object with a destructor, in the run-time or below it, would be gone too early.
function(zvec_forbid_static_destructors target)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:Clang>:-Wexit-time-destructors>)
endfunction()

# A plain enqueue runs through a great many small functions in many files, so a release build of a library optimises
# across them. The objects keep their machine code too, for the tests that link them without that, which only GCC's
# objects can here; so other compilers build without it.
include(CheckIPOSupported)
check_ipo_supported(RESULT ZVEC_OPTIMISE_ACROSS_FILES LANGUAGES CXX)
function(zvec_optimise_across_files target)
  if(ZVEC_OPTIMISE_ACROSS_FILES AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT ZVEC_SANITIZE)
    set_target_properties(${target} PROPERTIES INTERPROCEDURAL_OPTIMIZATION_RELEASE ON)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-ffat-lto-objects>)
  endif()
endfunction()

# Lets the fuzzers see which branches of a library an input takes. Other programs run the same library unchanged.
function(zvec_guide_fuzzers target)
  if(ZVEC_BUILD_FUZZERS)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()
