# zel_subsystem(<name>) declares the library target zel_<name>: a static
# archive (position-independent, so its objects also go into libzel.so) of
# every src/<name>/*.cpp, new files included at the next build.
#
# Subsystem headers are included as "<name>/file.hpp". The target does not
# add src/ to the include path, which would expose every folder; it adds a
# directory of its own in the build tree that holds only a link <name> ->
# src/<name>. A target therefore sees the headers of itself and of the
# subsystems it links, and an include across an undeclared boundary fails to
# compile.
function(zel_subsystem name)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  add_library(zel_${name} STATIC ${sources})
  set(root ${PROJECT_BINARY_DIR}/subsystem-include/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${name} ${root}/${name} SYMBOLIC)
  target_include_directories(zel_${name} PUBLIC ${root})
  target_link_libraries(zel_${name} PUBLIC zel_headers)
endfunction()

# The kit follows the same rule one level down: each family of src/kit/ (its
# interface header at the top of its folder) is the static archive
# zel_kit_<family> of src/kit/<family>/*.cpp, included as
# "kit/<family>/file.hpp" through a directory that holds only the link
# kit/<family>. A family sees the families it links and no others. The shared
# service (src/kit/*.cpp, "kit/service.hpp") is zel_kit_service.
function(zel_kit_family family)
  set(root ${PROJECT_BINARY_DIR}/kit-include/${family})
  file(MAKE_DIRECTORY ${root}/kit)
  if(family STREQUAL "service")
    file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/kit/*.cpp)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/kit/service.hpp ${root}/kit/service.hpp SYMBOLIC)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/kit/${family}/*.cpp)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/kit/${family} ${root}/kit/${family} SYMBOLIC)
  endif()
  add_library(zel_kit_${family} STATIC ${sources})
  target_include_directories(zel_kit_${family} PUBLIC ${root})
  target_link_libraries(zel_kit_${family} PUBLIC zel_headers)
endfunction()
