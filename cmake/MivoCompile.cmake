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
endif()
