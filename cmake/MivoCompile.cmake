# Warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra)
if(MIVO_WERROR)
  add_compile_options(-Werror)
endif()

# g++ 12 reports these falsely after inlining (std::copy into small arrays, optional strings),
# with or without the sanitizers: they stay warnings, never errors.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-error=restrict -Wno-error=stringop-overflow
                      -Wno-error=array-bounds -Wno-error=maybe-uninitialized)
endif()

if(MIVO_SANITIZE)
  # The sanitizer build is the test build: -O1 and line tables keep ASan's stack traces readable
  # while compiling in about half the time of -O2 -g.
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG" CACHE STRING "" FORCE)
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG" CACHE STRING "" FORCE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(CMAKE_CXX_FLAGS_RELWITHDEBINFO STREQUAL "-O2 -g -DNDEBUG")
  # The release build's debug information is line tables: a crash's stack trace still names file
  # and line, and the booth's first build compiles a quarter faster than with full -g.
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG" CACHE STRING "" FORCE)
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG" CACHE STRING "" FORCE)
endif()

# The application's rooms are compiled with -Og in the sanitizer build: their unity batches
# compile in half the time of -O1, while the core, the libraries and devcloud keep -O1.
set(MIVO_ROOM_COMPILE_OPTIONS)
if(MIVO_SANITIZE)
  set(MIVO_ROOM_COMPILE_OPTIONS -Og)
endif()

# Precompiled headers: the rooms' (MivoAppRooms.cmake) and the test programs' (MivoTesting.cmake).
# MIVO_PCH=OFF builds without them, which checks that every file includes what it uses.
option(MIVO_PCH "Precompiled headers for the application's rooms and the tests" ON)

# Build time. The rooms and libraries are compiled as unity batches: a handful of files share one
# compile, so the Qt, GoogleTest and JSON headers are parsed once per batch instead of once per
# file. A file joins a batch unless it sets its own compile options or definitions (CMake leaves
# those out) or it is marked SKIP_UNITY_BUILD_INCLUSION. The batch stays small so that an error
# still names a file one can read and a one-file change recompiles a few files only.
# MIVO_UNITY=OFF compiles every file on its own, which checks that each file stands alone.
option(MIVO_UNITY "Compile the rooms and libraries in unity batches" ON)
set(MIVO_UNITY_BATCH_SIZE 8 CACHE STRING "Files in one unity batch")
if(MIVO_UNITY AND NOT MIVO_FUZZ)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${MIVO_UNITY_BATCH_SIZE})
endif()

# Linking: lld links the large test programs many times faster than ld.bfd.
find_program(MIVO_LLD ld.lld)
option(MIVO_USE_LLD "Link with lld where it is installed" ON)
if(MIVO_USE_LLD AND MIVO_LLD AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_link_options(-fuse-ld=lld)
endif()
# g++ warns about a coroutine frame or class that holds a type of an anonymous namespace unless
# the type is defined in the main file; in a unity batch each file is an included one, so the
# warning would fire for every such coroutine although each file still has its own namespace.
if(MIVO_UNITY AND NOT MIVO_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

# Every file is compiled for threads (-pthread defines _REENTRANT, as libmpv's flags do for the
# rooms that use it), so that the system headers see one set of macros in every target and the
# tests' shared precompiled headers fit all of them.
add_compile_options(-pthread)

# The test programs' own files (their cases and fixtures) are compiled without optimisation in
# the sanitizer build: they are half of the build's compile time and run briefly, while the code
# under test keeps its own level (-O1, -Og for the rooms). They are position-independent as the
# Qt users among them must be, so that one precompiled GoogleTest fits every test program (see
# MivoTesting.cmake); a precompiled header that does not fit is only slower, so it is a warning
# there.
set(MIVO_TEST_COMPILE_OPTIONS -fPIC)
if(MIVO_SANITIZE)
  list(APPEND MIVO_TEST_COMPILE_OPTIONS -O0)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND MIVO_TEST_COMPILE_OPTIONS -Wno-error=invalid-pch)
endif()
