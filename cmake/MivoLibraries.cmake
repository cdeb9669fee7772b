include_guard(GLOBAL)

# The test build links some 200 test executables against the application. Linked against static
# copies of it, each weighed about 330 MB (20 GB in all, more than a CI disk has to spare) and its
# link ran for seconds; as shared libraries, the application's and the platform's code is on disk
# once. The release build stays static: the booth loads one library and the native core.
option(MIVO_SHARED_LIBS "Build the application's rooms and the platform layer as shared libraries" OFF)
if(MIVO_SHARED_LIBS)
  set(MIVO_LIBRARY_KIND SHARED)
  # A change inside a shared room relinks that room only: the programs and libraries that load it
  # find its new code at run time. They relink when their own files or the link line change.
  set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
else()
  set(MIVO_LIBRARY_KIND STATIC)
endif()

# A library of the application or the platform layer: static or shared as MIVO_SHARED_LIBS says.
# Its objects are the same either way (no <target>_EXPORTS define), so the compiler cache serves
# both builds.
function(mivo_add_library target)
  add_library(${target} ${MIVO_LIBRARY_KIND} ${ARGN})
  set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "")
endfunction()
